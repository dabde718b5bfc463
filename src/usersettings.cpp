#include "usersettings.h"

#include "logic/siteurl.h"
#include "sites.h"
#include "trace.h"

#include "lintavo_settings.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

namespace {
const QString saveFolderKey = QStringLiteral("save/folder");
}

std::unique_ptr<QSettings> openUserSettings()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    // Where Qt keeps a user's INI settings: %APPDATA%\Lintavo\lintavo.ini on Windows.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Lintavo"), QStringLiteral("lintavo"));
#else
    // The same place and name as Qt's own settings here (an INI file named
    // .conf), looked up anew so that a changed XDG_CONFIG_HOME counts.
    const QDir place(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    return std::make_unique<QSettings>(place.filePath(QStringLiteral("Lintavo/lintavo.conf")),
                                       QSettings::IniFormat);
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
