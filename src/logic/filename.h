#pragma once

#include <QString>
#include <QUrl>

// Offered where the link gives no usable name.
extern const QLatin1String fallbackFileName;
// Longest name, in UTF-8 bytes, that common file systems take.
constexpr int maxFileNameBytes = 255;

// The name offered in the save dialog: the last segment of the link's path,
// percent-decoded; at most 255 bytes, cut before the extension, which stays.
// Query and fragment play no part. A segment that is empty, "." or "..", or
// that decodes to a "/" or a NUL, gives the fallback name instead.
QString suggestedFileName(const QUrl &pdfUrl);
