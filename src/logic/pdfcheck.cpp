/*
 * Judges whether a finished download is a whole PDF. While the body arrives, PdfTail keeps its end
 * apart from trailing white space. Afterwards judgePdfAnswer goes from transport through decoding
 * and writing to the content, and stops at the first check that fails, so a later symptom does not
 * hide an earlier cause.
 */
#include "pdfcheck.h"

namespace {
bool isPdfSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

int lengthBeforeSpace(const QByteArray &bytes)
{
    int end = bytes.size();
    while (end > 0 && isPdfSpace(bytes.at(end - 1)))
        --end;
    return end;
}
} // namespace

bool looksLikePdf(const QByteArray &head)
{
    return head.left(pdfHeadSize).contains("%PDF-");
}

bool endsLikePdf(const QByteArray &tail)
{
    // A tail of nothing but white space is cut to length 0 and fails the test.
    return tail.left(lengthBeforeSpace(tail)).endsWith("%%EOF");
}

void PdfTail::append(const QByteArray &bytes)
{
    const int end = lengthBeforeSpace(bytes);
    // A piece of white space alone leaves m_kept as it is and only lengthens m_space.
    if (end > 0) {
        // White space held so far is inside the body after all.
        m_kept = end >= pdfTailSize ? bytes.mid(end - pdfTailSize, pdfTailSize)
                                    : (m_kept + m_space + bytes.left(end)).right(pdfTailSize);
        m_space.clear();
    }
    // The limit loses nothing: if more of the body follows, the joined bytes are cut to the last
    // 1024 anyway. After "%%EOF\n" and "\n", m_kept is "%%EOF" and m_space holds both line breaks.
    m_space = (m_space + bytes.mid(end)).right(pdfTailSize);
}

PdfVerdict judgePdfAnswer(const PdfAnswer &answer)
{
    if (!answer.networkError.isEmpty())
        return {answer.networkError, answer.network};
    // 206, 204, 304 and the like are no whole paper, whatever they carry.
    if (answer.status != 200 && answer.status != 203)
        return {QStringLiteral("HTTP status %1").arg(answer.status),
                {FailureKind::HttpStatus, answer.status}};
    if (!answer.decodeError.isEmpty())
        return {answer.decodeError, {FailureKind::NotWholePdf}};
    // Compares bytes as sent, before decoding. With 1000 stated, 900 is CutShort and 1100 is
    // NotWholePdf.
    if (answer.statedLength >= 0 && answer.bytesReceived != answer.statedLength)
        return {QStringLiteral("%1 of %2 stated bytes arrived")
                    .arg(answer.bytesReceived)
                    .arg(answer.statedLength),
                {answer.bytesReceived < answer.statedLength ? FailureKind::CutShort
                                                            : FailureKind::NotWholePdf}};
    // A compressed stream cut where its pieces end decodes cleanly up to there.
    if (answer.encoded && !answer.encodedStreamEnded)
        return {QStringLiteral("the compressed stream ended before its end"),
                {FailureKind::CutShort}};
    if (answer.bytesWritten != answer.bytesDecoded)
        return {QStringLiteral("%1 of %2 bytes were written")
                    .arg(answer.bytesWritten)
                    .arg(answer.bytesDecoded),
                {FailureKind::CannotWrite}};
    // Complete delivery does not make a PDF: an error page sent with status 200 can pass every
    // check above.
    if (!looksLikePdf(answer.head))
        return {QStringLiteral("the answer is not a PDF"), {FailureKind::NotWholePdf}};
    if (!endsLikePdf(answer.tail))
        return {QStringLiteral("the PDF does not end with %%EOF"), {FailureKind::NotWholePdf}};
    return {};
}

QString incompleteBecause(const PdfAnswer &answer)
{
    return judgePdfAnswer(answer).reason;
}
