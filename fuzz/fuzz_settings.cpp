// The user's settings file and the program's state file, whatever they hold:
// each site read is one the program may ask (or the build's own), the site
// selected is A, B or C, and reading never writes either file.
#include "fuzzcheck.h"
#include "logic/siteurl.h"
#include "settings/sites.h"
#include "settings/usersettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

namespace {
// One folder for the run, as the user's settings folder.
const QString &settingsFolder()
{
    static QTemporaryDir folder;
    static const bool set = [] {
        // A trace line for each value refused would cost most of the run.
        QLoggingCategory::setFilterRules(QStringLiteral("lintavo.debug=false"));
        QSettings::setPath(userSettingsFormat(), QSettings::UserScope, folder.path());
        return QDir().mkpath(folder.filePath(QStringLiteral("Lintavo")));
    }();
    static const QString path = set ? folder.path() : QString();
    return path;
}

QByteArray digestOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
               : QByteArray();
}

QString written(const QString &name, const QByteArray &content)
{
    const QString ending = userSettingsFormat() == QSettings::IniFormat ? QStringLiteral(".ini")
                                                                        : QStringLiteral(".conf");
    const QString path = settingsFolder() + QStringLiteral("/Lintavo/") + name + ending;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    require(!settingsFolder().isEmpty(), "a settings folder for the run");
    const QByteArray content = fuzzBytes(data, size);
    const auto shown = [&] { return QString::fromLatin1(content.toHex()); };
    const QString user = written(QStringLiteral("lintavo"), content);
    const QString state = written(QStringLiteral("state"), content);
    const QByteArray before = digestOf(user);

    const UserSettings settings = readUserSettings(*openUserSettings());
    const QStringList builtIn = siteBaseUrls();
    require(settings.sites.size() == builtIn.size(), "three sites", shown);
    for (int i = 0; i < settings.sites.size(); ++i)
        require(settings.sites.at(i) == builtIn.at(i) || isValidSiteBaseUrl(settings.sites.at(i)),
                "each site usable, or the build's", shown);
    const int site = rememberedSite();
    require(site >= 0 && site <= 2, "A, B or C selected", shown);
    rememberedSaveFolder();
    require(digestOf(user) == before && digestOf(state) == before, "reading writes nothing", shown);
    return 0;
}
