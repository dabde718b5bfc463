#pragma once

#include <QString>

// The files the run's server serves, made for the run under its document
// root; the names here are the ones the server's configuration maps.
namespace fixtures {
constexpr qint64 MiB = 1024 * 1024;

QString pdfPath(int mib); // "files/paper-NM.pdf", relative to the root and the base URL
QString articleDoi(const QString &page, int run); // a DOI whose page is PAGE.html
QString missingDoi(int run);                      // a DOI the server answers with 404

// A PDF of that size: "%PDF-1.7", random bytes and "%%EOF".
bool writePdf(const QString &path, qint64 bytes);
// Random bytes, for the digest.
bool writeRandom(const QString &path, qint64 bytes);
// An article page of about that size whose PDF element is at its very end.
bool writeArticle(const QString &path, const QString &pdfAddress, qint64 bytes = 0);
} // namespace fixtures
