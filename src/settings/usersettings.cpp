#include "usersettings.h"

#include "logic/siteurl.h"
#include "logic/tracedvalue.h"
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
const QString fileNameKey = QStringLiteral("files/name");
const QString selectedSiteKey = QStringLiteral("sites/selected");
const QString listFolderKey = QStringLiteral("list/folder");
const QString listNamingKey = QStringLiteral("list/names");
const QString proxyModeKey = QStringLiteral("proxy/mode");
const QString proxyAddressKey = QStringLiteral("proxy/address");

// "sites/a" for site A, and so on.
QString siteKey(int index)
{
    return QStringLiteral("sites/") + siteLetter(index).toLower();
}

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

bool written(QSettings &file)
{
    file.sync();
    // A file passed over has no name, and keeps nothing.
    return !file.fileName().isEmpty() && file.status() == QSettings::NoError;
}

// The address is kept whatever the mode, so that the dialog shows it again;
// a manual proxy with none that will do is the system's.
ProxyChoice readProxy(const QSettings &file)
{
    ProxyChoice proxy;
    const QString address = textOf(file.value(proxyAddressKey)).trimmed();
    if (proxyAddressProblem(address).isEmpty())
        proxy.address = address;
    else if (file.contains(proxyAddressKey))
        qCDebug(lintavoTrace) << "设置无效，已忽略：" << proxyAddressKey << address;
    if (!file.contains(proxyModeKey))
        return proxy;
    const QString mode = textOf(file.value(proxyModeKey)).trimmed().toLower();
    const bool known = proxyModeNamed(mode, &proxy.mode);
    if (!known || (proxy.mode == ProxyChoice::Mode::Manual && proxy.address.isEmpty())) {
        qCDebug(lintavoTrace) << "设置无效，已忽略：" << proxyModeKey << mode;
        proxy.mode = ProxyChoice::Mode::System;
    }
    return proxy;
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
    settings.proxy = readProxy(file);
    for (int i = 0; i < siteCount; ++i) {
        if (!file.contains(siteKey(i)))
            continue;
        const QString value = textOf(file.value(siteKey(i)));
        if (isValidSiteBaseUrl(value))
            settings.sites[i] = value;
        else
            qCDebug(lintavoTrace) << "设置无效，已忽略：" << siteKey(i) << traced(value);
    }
    const QString email = textOf(file.value(QStringLiteral("contact/email")));
    if (!email.isEmpty())
        settings.contactEmail = email;
    settings.namedByDoi = textOf(file.value(fileNameKey))
                              .trimmed()
                              .compare(QLatin1String("doi"), Qt::CaseInsensitive) == 0;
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
    return saveUserSettings({sites, QString()}, {before, QString()});
}

bool saveUserProxy(const ProxyChoice &proxy, const ProxyChoice &before)
{
    UserSettings now, then;
    now.proxy = proxy;
    then.proxy = before;
    return saveUserSettings(now, then);
}

bool saveUserSettings(const UserSettings &now, const UserSettings &before)
{
    const std::unique_ptr<QSettings> file = openUserSettings();
    for (int i = 0; i < siteCount && i < now.sites.size(); ++i)
        if (now.sites.at(i) != before.sites.value(i))
            file->setValue(siteKey(i), now.sites.at(i));
    if (now.contactEmail != before.contactEmail)
        file->setValue(QStringLiteral("contact/email"), now.contactEmail);
    if (now.namedByDoi != before.namedByDoi)
        file->setValue(fileNameKey,
                       now.namedByDoi ? QStringLiteral("doi") : QStringLiteral("link"));
    if (now.proxy.mode != before.proxy.mode)
        file->setValue(proxyModeKey, proxyModeName(now.proxy.mode));
    if (now.proxy.address != before.proxy.address)
        file->setValue(proxyAddressKey, now.proxy.address);
    return written(*file);
}

int rememberedSite()
{
    const QString name = textOf(openProgramState()->value(selectedSiteKey)).trimmed().toUpper();
    return qMax(0, siteIndex(name));
}

void rememberSite(int index)
{
    openProgramState()->setValue(selectedSiteKey,
                                 siteLetter(index >= 0 && index < siteCount ? index : 0));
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
