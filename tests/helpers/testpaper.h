#pragma once

#include "mirrorsession.h"

#include <QByteArray>
#include <QString>

// The paper the tests ask for, where the mirror keeps it, and the file the
// user already had at the path they choose.
inline const QString doi = QStringLiteral("10.1038/ng.3596");
inline const QByteArray pagePath = "/10.1038/ng.3596";
inline const QByteArray pdfPath = "/files/paper.pdf";
inline const QByteArray userFile = "the file the user already had\n";
inline const QByteArray paper = pdfBody(300 * 1024);
