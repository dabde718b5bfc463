#pragma once

#include <QString>
#include <QUrl>

// The name offered in the save dialog: the last segment of the decoded path,
// empty when the path ends with "/". Query and fragment play no part.
QString suggestedFileName(const QUrl &pdfUrl);
