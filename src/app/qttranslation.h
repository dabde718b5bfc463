#pragma once

#include <QString>

class QCoreApplication;

// Makes Qt's own texts (standard buttons, the file dialog, the command-line
// help) Simplified Chinese like the window, from qtbase_zh_CN in the given
// folder. Without the file they stay English; false then.
bool installQtTranslation(QCoreApplication &app, const QString &folder);
