#pragma once

#include <QString>
#include <QUrl>

// Offered where the link gives no usable name.
extern const QLatin1String fallbackFileName;
// Longest name, in UTF-8 bytes, that common file systems take.
constexpr int maxFileNameBytes = 255;

// The name offered in the save dialog: the last segment of the link's path,
// percent-decoded, made safe by safeFileName. Query and fragment play no part.
QString suggestedFileName(const QUrl &pdfUrl);

// A name a mirror gives, made one that is safe to save a proven PDF under,
// on Linux and on Windows alike:
// - control and invisible formatting characters (bidirectional overrides and
//   isolates, zero-width characters) are taken out, so that the name reads
//   as it is;
// - the characters a Windows folder refuses, \ / : * ? " < > |, become "_";
// - the extension is ".pdf": a last part of letters only after a dot is
//   replaced (".exe", ".sh", ".desktop", ".html"; ".pdf" in any case stays),
//   anything else has ".pdf" appended ("ng.3596" gives "ng.3596.pdf");
// - the name before it loses leading dots, "-" and white space (no hidden
//   file, nothing read as an option) and trailing dots and white space;
// - a name Windows keeps for a device (CON, PRN, AUX, NUL, COM0-9, LPT0-9,
//   CONIN$, CONOUT$; any case, any extension) gets a leading "_";
// - at most 255 bytes, cut before the extension.
// Where nothing is left, the fallback name.
QString safeFileName(const QString &name);
