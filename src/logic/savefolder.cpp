/*
 * Takes the first of the two candidates that is non-empty and an existing directory; home is
 * returned unchecked.
 */
#include "savefolder.h"

#include <QFileInfo>

QString saveDialogFolder(const QString &remembered, const QString &downloads, const QString &home)
{
    for (const QString &folder : {remembered, downloads})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return home;
}
