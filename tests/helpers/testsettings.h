#pragma once

#include <QString>

// Moves the program's settings file into a folder of the test's own, for the
// settings opened from then on (QSettings::setPath; on Linux the folder is
// $XDG_CONFIG_HOME too, where the download folder is named).
void useSettingsFolder(const QString &folder);

// The file the program keeps its settings in once useSettingsFolder(folder)
// ran, and the one it keeps its own state in.
QString settingsFileIn(const QString &folder);
QString stateFileIn(const QString &folder);

// Qt's own folder for a user's settings, where the program keeps them
// outside the tests; every test program starts in the folder that ctest
// names in LINTAVO_TEST_SETTINGS instead.
QString userSettingsFolderOutsideTests();
