#include "usersettings.h"

#include "logic/siteurl.h"
#include "sites.h"
#include "trace.h"

#include "lintavo_settings.h"

#include <QDebug>

namespace {
const QString saveFolderKey = QStringLiteral("save/folder");
}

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
    // Where Qt keeps a user's settings; QSettings::setPath moves it (the tests do).
    return std::make_unique<QSettings>(userSettingsFormat(), QSettings::UserScope,
                                       QStringLiteral("Lintavo"), QStringLiteral("lintavo"));
}

UserSettings readUserSettings(const QSettings &file)
{
    UserSettings settings{siteBaseUrls(), QStringLiteral(LINTAVO_CONTACT_EMAIL)};
    const QStringList siteKeys{QStringLiteral("sites/a"), QStringLiteral("sites/b"),
                               QStringLiteral("sites/c")};
    for (int i = 0; i < siteKeys.size(); ++i) {
        if (!file.contains(siteKeys.at(i)))
            continue;
        const QString value = file.value(siteKeys.at(i)).toString();
        if (isValidSiteBaseUrl(value))
            settings.sites[i] = value;
        else
            qCDebug(lintavoTrace) << "设置无效，已忽略：" << siteKeys.at(i) << value;
    }
    const QString email = file.value(QStringLiteral("contact/email")).toString();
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
