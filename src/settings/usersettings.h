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

// The user's settings file, INI in UTF-8, where Qt keeps a user's settings:
// $XDG_CONFIG_HOME/Lintavo/lintavo.conf on Linux (by default ~/.config),
// %APPDATA%\Lintavo\lintavo.ini on Windows. The program writes it only when
// the user changes a setting through it. Anything there but a regular file
// (a named pipe, a device, a folder) is passed over with a trace line: the
// settings then read and write nothing.
std::unique_ptr<QSettings> openUserSettings();
// The format it is opened in, for QSettings::setPath.
QSettings::Format userSettingsFormat();

// Reads the file; never writes the keys it reads. A value is read as the
// text it is, also where unquoted commas make Qt read a list.
UserSettings readUserSettings(const QSettings &file);

// Writes the sites A, B, C that differ from `before` to the user's file,
// as the user asked in the window; false when the file cannot be written
// (it is then no regular file, or read-only).
bool saveUserSites(const QStringList &sites, const QStringList &before);

// The program's own state, apart from the user's file so that what it
// remembers never rewrites the user's comments and order: Lintavo/state.conf
// (state.ini on Windows) beside it, UTF-8, with the same care.
std::unique_ptr<QSettings> openProgramState();

// The folder of the last successful save, empty before the first; kept in
// the state file with the platform's own separators.
QString rememberedSaveFolder();
void rememberSaveFolder(const QString &folder);

// Which site is selected, 0 for A to 2 for C: A before the first switch, or
// when the state file names none it knows.
int rememberedSite();
void rememberSite(int index);

// The reading list's folder, chosen once, and whether it names the papers
// by the link's name: by the DOI until the user chooses.
QString rememberedListFolder();
void rememberListFolder(const QString &folder);
bool rememberedListNamesByLink();
void rememberListNamesByLink(bool byLink);
// Where the reading list is kept between starts: readinglist.json beside
// the state file.
QString keptListFile();
