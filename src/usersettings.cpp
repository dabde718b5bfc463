#include "usersettings.h"

#include "logic/siteurl.h"
#include "sites.h"
#include "trace.h"

#include "lintavo_settings.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString saveFolderKey = QStringLiteral("save/folder");

// Only a regular file is read: opening a named pipe there would wait for a
// writer, a device could be read without end. What is no file yet may be
// made one.
bool isRegularOrMissing(const QString &path)
{
    const QFileInfo place(path);
    if (!place.exists() || place.isFile())
        return true;
    qCDebug(lintavoTrace) << "设置文件不是普通文件，已忽略：" << path;
    return false;
}

// Settings that read nothing and write nothing, in place of a file passed over.
std::unique_ptr<QSettings> noSettings()
{
    return std::make_unique<QSettings>(QString(), QSettings::IniFormat);
}

// Unquoted commas make Qt read a list, the spaces around them dropped.
QString textOf(const QVariant &value)
{
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}
} // namespace

std::unique_ptr<QSettings> openUserSettings()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    // Where Qt keeps a user's INI settings: %APPDATA%\Lintavo\lintavo.ini on
    // Windows. Qt names it only once it has read it, which nothing in a
    // Windows folder can make wait.
    auto settings =
        std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                    QStringLiteral("Lintavo"), QStringLiteral("lintavo"));
    return isRegularOrMissing(settings->fileName()) ? std::move(settings) : noSettings();
#else
    // The same place and name as Qt's own settings here (an INI file named
    // .conf), looked up anew so that a changed XDG_CONFIG_HOME counts.
    const QDir place(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    const QString path = place.filePath(QStringLiteral("Lintavo/lintavo.conf"));
    return isRegularOrMissing(path) ? std::make_unique<QSettings>(path, QSettings::IniFormat)
                                    : noSettings();
#endif
}

UserSettings readUserSettings(const QSettings &file)
{
    UserSettings settings{siteBaseUrls(), QStringLiteral(LINTAVO_CONTACT_EMAIL)};
    const QStringList siteKeys{QStringLiteral("sites/a"), QStringLiteral("sites/b"),
                               QStringLiteral("sites/c")};
    for (int i = 0; i < siteKeys.size(); ++i) {
        if (!file.contains(siteKeys.at(i)))
            continue;
        const QString value = textOf(file.value(siteKeys.at(i)));
        if (isValidSiteBaseUrl(value))
            settings.sites[i] = value;
        else
            qCDebug(lintavoTrace) << "设置无效，已忽略：" << siteKeys.at(i) << value;
    }
    const QString email = textOf(file.value(QStringLiteral("contact/email")));
    if (!email.isEmpty())
        settings.contactEmail = email;
    return settings;
}

QString rememberedSaveFolder()
{
    return openUserSettings()->value(saveFolderKey).toString();
}

void rememberSaveFolder(const QString &folder)
{
    openUserSettings()->setValue(saveFolderKey, folder);
}
