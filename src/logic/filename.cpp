#include "filename.h"

#include <QFileInfo>

QString suggestedFileName(const QUrl &pdfUrl)
{
    return QFileInfo(pdfUrl.path(QUrl::FullyDecoded)).fileName();
}
