#pragma once

#include "failure.h"

#include <QByteArray>
#include <QString>

// A PDF announces itself with "%PDF-" within its first kilobyte and ends
// with "%%EOF", followed by nothing but white space; an error page, a
// captcha, a redirect body or a paper cut short does not.
constexpr int pdfHeadSize = 1024;
constexpr int pdfTailSize = 1024;

bool looksLikePdf(const QByteArray &head);
bool endsLikePdf(const QByteArray &tail);

// The last pdfTailSize bytes of a body before the white space it ends in,
// however much of it there is and however the body arrives in pieces; it
// holds no more than twice pdfTailSize bytes.
class PdfTail {
public:
    void append(const QByteArray &bytes);
    const QByteArray &bytes() const { return m_kept; }
    int heldBytes() const { return m_kept.size() + m_space.size(); }

private:
    QByteArray m_kept;  // ends in a byte that is not white space, or is empty
    QByteArray m_space; // the last pdfTailSize bytes of the white space after it
};

// What is known of a PDF answer once it has finished.
struct PdfAnswer {
    QString networkError;     // empty when there was none
    Failure network;          // that error in kinds
    int status = 0;           // the HTTP status
    qint64 statedLength = -1; // Content-Length; -1 when none was stated
    qint64 bytesReceived = 0; // body bytes as sent, encoded when they were
    // An encoded answer must reach its stream's own end (its trailer checked).
    bool encoded = false;
    bool encodedStreamEnded = false;
    QString decodeError;     // why the encoded stream could not be undone
    qint64 bytesDecoded = 0; // the paper's bytes: received ones, decoded
    qint64 bytesWritten = 0;
    QByteArray head; // the first pdfHeadSize bytes of the body
    QByteArray tail; // PdfTail's bytes: the last ones before trailing white space
};

// Why the answer is not proven to be the whole paper, for the trace and as a
// kind for the user; the reason is empty when it is.
struct PdfVerdict {
    QString reason;
    Failure failure;
};
PdfVerdict judgePdfAnswer(const PdfAnswer &answer);
QString incompleteBecause(const PdfAnswer &answer);
