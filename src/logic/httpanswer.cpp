/*
 * Parses one HTTP/1 answer incrementally. feed appends the new bytes to m_buffer, readHead takes
 * whole lines from it until an empty line lets startBody choose the framing, and readBody then
 * hands out body bytes by that framing. Whatever is incomplete stays in m_buffer for the next
 * feed, so the cuts between feeds do not matter. closed must be called when the connection ends,
 * since a body without length or chunks is finished by that alone. Errors go through breakWith,
 * after which feed returns nothing more.
 */
#include "httpanswer.h"

#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <utility>

namespace {
// Fifteen hex digits are 60 bits, so a size that passes this limit fits a qint64.
constexpr int maxChunkSizeDigits = 15; // past a petabyte, no answer's chunk

bool isToken(const QByteArray &name)
{
    static const QByteArray others = "!#$%&'*+-.^_`|~";
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               others.contains(c);
    });
}

bool isDigits(const QByteArray &text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
} // namespace

QByteArray HttpAnswer::feed(const QByteArray &bytes)
{
    QByteArray body;
    // Bytes that come after the end of the answer, or after an error, are dropped unread.
    if (m_state == State::Done || m_state == State::Broken)
        return body;
    m_buffer += bytes;
    if (m_state == State::Head && !readHead())
        return body;
    // The bytes that came along with the end of the head are still in m_buffer and are read as
    // body in this same call.
    if (m_state == State::Body)
        readBody(&body);
    return body;
}

void HttpAnswer::closed()
{
    if (m_state == State::Body && m_framing == Framing::UntilClose && m_buffer.isEmpty())
        m_state = State::Done;
    else if (m_state == State::Head)
        breakWith(QStringLiteral("the connection closed before the answer's head"));
    else if (m_state == State::Body)
        breakWith(QStringLiteral("the connection closed before the answer's end"));
}

QByteArray HttpAnswer::header(const QByteArray &name) const
{
    QList<QByteArray> values;
    for (const auto &each : m_headers)
        if (each.first.compare(name, Qt::CaseInsensitive) == 0)
            values << each.second;
    return values.join(", ");
}

// True once the final answer's head is read.
bool HttpAnswer::readHead()
{
    QByteArray line;
    while (m_state == State::Head && takeLine(&line)) {
        // The 2 stands for the line's CRLF, counted even for a bare LF. The sum is not reset after
        // an interim answer, so all heads on the connection share one limit.
        m_headBytes += line.size() + 2;
        if (m_headBytes > maxHeadBytes) {
            breakWith(QStringLiteral("an answer's head past 64 KiB"));
            return false;
        }
        // Status 0 means that no status line has been read yet; the pattern in takeStatusLine
        // admits 100 to 999, so no real status is mistaken for it.
        const bool ok = m_status == 0    ? takeStatusLine(line)
                        : line.isEmpty() ? startBody()
                                         : takeHeaderLine(line);
        if (!ok)
            return false;
    }
    return m_state != State::Head && m_state != State::Broken;
}

bool HttpAnswer::takeStatusLine(const QByteArray &line)
{
    static const QRegularExpression statusLine(
        QStringLiteral("^HTTP/1\\.[01] ([1-9]\\d\\d)(?: (.*))?$"));
    const QRegularExpressionMatch match = statusLine.match(QString::fromLatin1(line));
    if (!match.hasMatch()) {
        breakWith(QStringLiteral("no HTTP/1 status line"));
        return false;
    }
    m_status = match.captured(1).toInt();
    m_reason = match.captured(2).toLatin1();
    return true;
}

// The line is never empty here, since readHead gives empty lines to startBody; front() relies on
// that.
bool HttpAnswer::takeHeaderLine(const QByteArray &line)
{
    // A line folded onto the one before it goes on that header's value.
    if (line.front() == ' ' || line.front() == '\t') {
        if (m_headers.isEmpty()) {
            breakWith(QStringLiteral("a folded line before any header"));
            return false;
        }
        m_headers.last().second = (m_headers.last().second + ' ' + line.trimmed()).trimmed();
        return true;
    }
    const int colon = line.indexOf(':');
    const QByteArray name = line.left(colon);
    // White space is no token character, so "Name : x" is refused as well as a line without a
    // colon.
    if (colon < 0 || !isToken(name)) {
        breakWith(QStringLiteral("a header line without a name"));
        return false;
    }
    m_headers.append({name, line.mid(colon + 1).trimmed()});
    return true;
}

bool HttpAnswer::startBody()
{
    if (m_status == 101) {
        breakWith(QStringLiteral("a switch of protocol that was not asked for"));
        return false;
    }
    if (m_status < 200) {
        // Interim: the final answer's head follows on the same connection.
        ++m_interim;
        // With the status back at 0 and the state still Head, the loop in readHead takes the next
        // line as a new status line.
        m_status = 0;
        m_reason.clear();
        m_headers.clear();
        return true;
    }
    m_state = State::Body;
    const QByteArray coding = header("Transfer-Encoding").trimmed().toLower();
    // Repeated headers arrive joined, so "5" and "5" become "5, 5" and split into two entries. A
    // missing header splits into one empty entry, which the comparison below recognises.
    const QList<QByteArray> lengths = header("Content-Length").split(',');
    // The order decides: a bodiless answer ignores both headers, and a Transfer-Encoding overrides
    // a Content-Length.
    if (!m_hasBody || m_status == 204 || m_status == 304) {
        m_framing = Framing::None;
    } else if (!coding.isEmpty()) {
        // Chunks when chunked is the last coding; else the close ends it.
        m_framing = coding.endsWith("chunked") ? Framing::Chunks : Framing::UntilClose;
    } else if (lengths != QList<QByteArray>{QByteArray()}) {
        // Repeated, a length must be one and the same.
        const QByteArray length = lengths.first().trimmed();
        // Up to 18 digits always fit a qint64, so toLongLong below cannot overflow.
        for (const QByteArray &each : lengths)
            if (!isDigits(each.trimmed()) || each.trimmed() != length || length.size() > 18) {
                breakWith(QStringLiteral("a Content-Length that is no one length"));
                return false;
            }
        m_framing = Framing::Length;
        // m_length counts down as the body arrives, while m_stated keeps the figure for
        // statedLength.
        m_stated = m_length = length.toLongLong();
    } else {
        m_framing = Framing::UntilClose;
    }
    m_headWhole = true;
    // Done at once, because no body byte will come to end it and closed would otherwise report a
    // cut.
    if (m_framing == Framing::None || (m_framing == Framing::Length && m_length == 0))
        m_state = State::Done;
    return true;
}

void HttpAnswer::readBody(QByteArray *body)
{
    switch (m_framing) {
    case Framing::None:
        break;
    case Framing::UntilClose:
        *body = std::exchange(m_buffer, {});
        break;
    case Framing::Length: {
        // With 10 bytes left and 4 in the buffer, 4 are taken and 6 remain for later feeds.
        const int taken = int(qMin<qint64>(m_length, m_buffer.size()));
        *body = m_buffer.left(taken);
        m_buffer.remove(0, taken);
        m_length -= taken;
        if (m_length == 0)
            m_state = State::Done;
        break;
    }
    case Framing::Chunks:
        while (m_state == State::Body && readChunks(body)) {
        }
        break;
    }
}

// One step through the chunks; false when it needs more bytes, or broke.
bool HttpAnswer::readChunks(QByteArray *body)
{
    QByteArray line;
    switch (m_chunkPart) {
    case ChunkPart::Size:
        return readChunkSize();
    case ChunkPart::Data: {
        // Without this return an empty buffer would take 0 bytes, report progress and keep the
        // loop in readBody running for ever.
        if (m_buffer.isEmpty())
            return false;
        const int taken = int(qMin<qint64>(m_length, m_buffer.size()));
        *body += m_buffer.left(taken);
        m_buffer.remove(0, taken);
        m_length -= taken;
        if (m_length == 0)
            m_chunkPart = ChunkPart::DataEnd;
        return true;
    }
    case ChunkPart::DataEnd:
        if (!takeLine(&line))
            return false;
        if (!line.isEmpty()) {
            breakWith(QStringLiteral("a chunk longer than its size"));
            return false;
        }
        m_chunkPart = ChunkPart::Size;
        return true;
    case ChunkPart::Trailer:
        if (!takeLine(&line))
            return false;
        // Trailer lines add to the same sum as the head, and their content is dropped.
        m_headBytes += line.size() + 2;
        if (m_headBytes > maxHeadBytes) {
            breakWith(QStringLiteral("an answer's trailer past 64 KiB"));
            return false;
        }
        if (line.isEmpty())
            m_state = State::Done;
        return true;
    }
    return false;
}

bool HttpAnswer::readChunkSize()
{
    QByteArray line;
    if (!takeLine(&line))
        return false;
    // An extension after ";" is ignored: "1a;x=y" gives "1a", a chunk of 26 bytes.
    const int extension = line.indexOf(';');
    const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
    // The digit test keeps out a sign or a "0x" prefix, which toLongLong would accept. An empty
    // text passes it, but toLongLong then sets ok to false.
    bool ok = digits.size() <= maxChunkSizeDigits &&
              std::all_of(digits.begin(), digits.end(), [](char c) { return isxdigit(uchar(c)); });
    const qint64 size = ok ? digits.toLongLong(&ok, 16) : 0;
    if (!ok) {
        breakWith(QStringLiteral("a chunk size that is no number"));
        return false;
    }
    m_length = size;
    m_chunkPart = size == 0 ? ChunkPart::Trailer : ChunkPart::Data;
    return true;
}

// The next line, without its CRLF (or bare LF); false while it is not whole.
bool HttpAnswer::takeLine(QByteArray *line)
{
    const int end = m_buffer.indexOf('\n');
    if (end < 0) {
        // False can thus also mean broken, so callers just return and leave the state to tell
        // which.
        if (m_buffer.size() > maxHeadBytes)
            breakWith(QStringLiteral("a line past 64 KiB"));
        return false;
    }
    *line = m_buffer.left(end > 0 && m_buffer.at(end - 1) == '\r' ? end - 1 : end);
    m_buffer.remove(0, end + 1);
    return true;
}

void HttpAnswer::breakWith(const QString &why)
{
    m_state = State::Broken;
    m_error = why;
    m_buffer.clear();
}
