#pragma once

#include <QString>

// Moves the program's settings file into a folder of the test's own, for the
// settings opened from then on: $XDG_CONFIG_HOME on Linux, Qt's folder for a
// user's INI settings on Windows (by default %APPDATA%).
void useSettingsFolder(const QString &folder);

// The file the program keeps its settings in once useSettingsFolder(folder) ran.
QString settingsFileIn(const QString &folder);

#ifdef Q_OS_WIN
// Qt's own folder for a user's INI settings, where the program keeps them
// outside the tests; every test program starts in the folder that ctest
// names in LINTAVO_TEST_SETTINGS instead.
QString userSettingsFolderOutsideTests();
#endif
