#include "testsettings.h"

#include "settings/usersettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

void useSettingsFolder(const QString &folder)
{
    QSettings::setPath(userSettingsFormat(), QSettings::UserScope, QDir(folder).absolutePath());
#ifndef Q_OS_WIN
    // The download folder is read from user-dirs.dirs there.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
#endif
}

namespace {
QString programFileIn(const QString &folder, const QString &name)
{
#ifdef Q_OS_WIN
    return QDir(folder).absoluteFilePath(QStringLiteral("Lintavo/%1.ini").arg(name));
#else
    return QDir(folder).absoluteFilePath(QStringLiteral("Lintavo/%1.conf").arg(name));
#endif
}
} // namespace

QString settingsFileIn(const QString &folder)
{
    return programFileIn(folder, QStringLiteral("lintavo"));
}

QString stateFileIn(const QString &folder)
{
    return programFileIn(folder, QStringLiteral("state"));
}

namespace {
QString &outsideFolder()
{
    static QString folder;
    return folder;
}

// Before the first test function: the settings of one test must not reach
// another, nor the user's own.
void startInTheTestsFolder()
{
    // Naming a file writes nothing.
    const QFileInfo probe(QSettings(userSettingsFormat(), QSettings::UserScope,
                                    QStringLiteral("Lintavo"), QStringLiteral("lintavo"))
                              .fileName());
    outsideFolder() = QFileInfo(probe.absolutePath()).absolutePath();
    const QString folder = qEnvironmentVariable("LINTAVO_TEST_SETTINGS");
    if (folder.isEmpty())
        qFatal("LINTAVO_TEST_SETTINGS names no settings folder for the test (ctest sets it)");
    useSettingsFolder(folder);
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(startInTheTestsFolder)

QString userSettingsFolderOutsideTests()
{
    return outsideFolder();
}
