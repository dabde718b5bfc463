#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

// What the user's settings file changes: the sites A, B, C and the contact
// address, each the build setting unless the file sets a usable value.
struct UserSettings {
    QStringList sites;
    QString contactEmail;
};

// The user's settings file, INI, where Qt keeps a user's settings:
// $XDG_CONFIG_HOME/Lintavo/lintavo.conf on Linux (by default ~/.config),
// %APPDATA%\Lintavo\lintavo.ini on Windows.
std::unique_ptr<QSettings> openUserSettings();
// The format it is opened in, for QSettings::setPath.
QSettings::Format userSettingsFormat();

// Reads the file; never writes the keys it reads.
UserSettings readUserSettings(const QSettings &file);

// The folder of the last successful save, empty before the first.
QString rememberedSaveFolder();
void rememberSaveFolder(const QString &folder);
