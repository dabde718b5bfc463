#include "usersettings.h"

#include "logic/siteurl.h"
#include "sites.h"
#include "trace.h"

#include "lintavo_settings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString organization = QStringLiteral("Lintavo");
const QString saveFolderKey = QStringLiteral("save/folder");
const QString selectedSiteKey = QStringLiteral("sites/selected");
const QString listFolderKey = QStringLiteral("list/folder");
const QString listNamingKey = QStringLiteral("list/names");
const QStringList siteKeys{QStringLiteral("sites/a"), QStringLiteral("sites/b"),
                           QStringLiteral("sites/c")};
const QStringList siteNames{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};

// The folder Qt keeps a user's settings in, and the ending it gives their
// files, found without reading the program's own: Qt reads a settings file
// as soon as its object is made, and a named pipe there would never answer.
QFileInfo settingsPlace()
{
    const QSettings probe(userSettingsFormat(), QSettings::UserScope,
                          QStringLiteral(".lintavo-probe"), QStringLiteral("probe"));
    return QFileInfo(probe.fileName());
}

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
    // Qt shares one store among all settings without a file: what an earlier
    // one was given must not be read back here.
    auto settings = std::make_unique<QSettings>(QString(), QSettings::IniFormat);
    settings->clear();
    return settings;
}

// One of the program's INI files, Lintavo/<name>, read and written as UTF-8.
std::unique_ptr<QSettings> openSettingsFile(const QString &name)
{
    const QFileInfo probe = settingsPlace();
    const QString folder = QFileInfo(probe.absolutePath()).absolutePath();
    const QString ending = QLatin1Char('.') + probe.suffix();
    // Qt reads the organization's own file too, beside the folder.
    for (const QString &path :
         {folder + QLatin1Char('/') + organization + QLatin1Char('/') + name + ending,
          folder + QLatin1Char('/') + organization + ending})
        if (!isRegularOrMissing(path))
            return noSettings();
    auto settings =
        std::make_unique<QSettings>(userSettingsFormat(), QSettings::UserScope, organization, name);
    settings->setIniCodec("UTF-8");
    return settings;
}

// Unquoted commas make Qt read a list, the spaces around them dropped.
QString textOf(const QVariant &value)
{
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}
} // namespace

QSettings::Format userSettingsFormat()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return QSettings::NativeFormat; // an INI file, named .conf here
#else
    return QSettings::IniFormat;
#endif
}

std::unique_ptr<QSettings> openUserSettings()
{
    return openSettingsFile(QStringLiteral("lintavo"));
}

std::unique_ptr<QSettings> openProgramState()
{
    return openSettingsFile(QStringLiteral("state"));
}

UserSettings readUserSettings(const QSettings &file)
{
    UserSettings settings{siteBaseUrls(), QStringLiteral(LINTAVO_CONTACT_EMAIL)};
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
    QString folder = textOf(openProgramState()->value(saveFolderKey));
    // Earlier versions kept it in the user's own file.
    if (folder.isEmpty())
        folder = textOf(openUserSettings()->value(saveFolderKey));
    return QDir::fromNativeSeparators(folder);
}

void rememberSaveFolder(const QString &folder)
{
    openProgramState()->setValue(saveFolderKey, QDir::toNativeSeparators(folder));
}

bool saveUserSites(const QStringList &sites, const QStringList &before)
{
    const std::unique_ptr<QSettings> file = openUserSettings();
    for (int i = 0; i < siteKeys.size() && i < sites.size(); ++i)
        if (sites.at(i) != before.value(i))
            file->setValue(siteKeys.at(i), sites.at(i));
    file->sync();
    // A file passed over has no name, and keeps nothing.
    return !file->fileName().isEmpty() && file->status() == QSettings::NoError;
}

int rememberedSite()
{
    const QString name = textOf(openProgramState()->value(selectedSiteKey)).trimmed().toUpper();
    return qMax(0, siteNames.indexOf(name));
}

void rememberSite(int index)
{
    openProgramState()->setValue(selectedSiteKey, siteNames.value(index, siteNames.first()));
}

QString rememberedListFolder()
{
    return QDir::fromNativeSeparators(textOf(openProgramState()->value(listFolderKey)));
}

void rememberListFolder(const QString &folder)
{
    openProgramState()->setValue(listFolderKey, QDir::toNativeSeparators(folder));
}

bool rememberedListNamesByLink()
{
    return textOf(openProgramState()->value(listNamingKey)) == QLatin1String("link");
}

void rememberListNamesByLink(bool byLink)
{
    openProgramState()->setValue(listNamingKey,
                                 byLink ? QStringLiteral("link") : QStringLiteral("doi"));
}

QString keptListFile()
{
    return QFileInfo(openProgramState()->fileName())
        .dir()
        .filePath(QStringLiteral("readinglist.json"));
}
