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

// The user's settings file, INI: $XDG_CONFIG_HOME/Lintavo/lintavo.conf on
// Linux (by default ~/.config), %APPDATA%\Lintavo\lintavo.ini on Windows.
// Anything there but a regular file (a named pipe, a device, a folder) is
// passed over with a trace line: the settings then read and write nothing.
std::unique_ptr<QSettings> openUserSettings();

// Reads the file; never writes the keys it reads. A value is read as the
// text it is, also where unquoted commas make Qt read a list.
UserSettings readUserSettings(const QSettings &file);

// The folder of the last successful save, empty before the first.
QString rememberedSaveFolder();
void rememberSaveFolder(const QString &folder);
