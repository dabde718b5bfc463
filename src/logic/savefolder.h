#pragma once

#include <QString>

// Where the save dialog opens: the folder of the last successful save while
// it still exists, else the download folder, else home.
QString saveDialogFolder(const QString &remembered, const QString &downloads, const QString &home);
