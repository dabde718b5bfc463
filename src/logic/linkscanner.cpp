#include "linkscanner.h"

#include "mirrormarkup.h"

#include <utility>

namespace {

using mirrorMarkup::elementLength;
using mirrorMarkup::marker;
using mirrorMarkup::markerLength;

// Advances a match of a word that never overlaps itself by one character.
bool advance(int &matched, QChar c, const char16_t *word, int length)
{
    if (c.unicode() == word[matched]) {
        if (++matched < length)
            return false;
        matched = 0;
        return true;
    }
    matched = c.unicode() == word[0] ? 1 : 0;
    return false;
}

int utf8SequenceLength(quint8 lead)
{
    if (lead >= 0xf0 && lead < 0xf8)
        return 4;
    if (lead >= 0xe0 && lead < 0xf0)
        return 3;
    if (lead >= 0xc0 && lead < 0xe0)
        return 2;
    return 1;
}

// How many of the bytes to decode now: all but a UTF-8 sequence that they end
// in the middle of. Cutting anywhere else decodes as the whole page would.
int finishedLength(const char *bytes, int size)
{
    int at = size - 1;
    int continuations = 0;
    while (at >= 0 && continuations < 3 && (quint8(bytes[at]) & 0xc0) == 0x80) {
        --at;
        ++continuations;
    }
    if (at >= 0 && utf8SequenceLength(quint8(bytes[at])) > continuations + 1)
        return at;
    return size;
}
} // namespace

LinkScanner::LinkScanner() = default;

LinkScanner::~LinkScanner() = default;

void LinkScanner::feed(const QByteArray &chunk)
{
    if (done())
        return;
    const qint64 room = maxPageBytes - m_bytesSeen;
    const QByteArray taken = chunk.size() > room ? chunk.left(int(room)) : chunk;
    m_bytesSeen += taken.size();
    const QByteArray bytes = m_unfinished.isEmpty() ? taken : m_unfinished + taken;
    const int finished = finishedLength(bytes.constData(), bytes.size());
    scanBytes(bytes.constData(), finished);
    m_unfinished = bytes.mid(finished);
    if (!done() && chunk.size() > room) {
        end();
        m_abandoned = !found();
    }
}

void LinkScanner::finish()
{
    if (!done())
        end();
}

void LinkScanner::scanBytes(const char *bytes, int size)
{
    // Decoded as QString::fromUtf8 decodes the whole page, for any chunking:
    // a stateful decoder counts the bad bytes of a cut sequence differently.
    QString text = QString::fromUtf8(bytes, size);
    // fromUtf8 drops a byte order mark only where the page starts.
    if (m_bytesDecoded > 0 && size >= 3 && qstrncmp(bytes, "\xef\xbb\xbf", 3) == 0)
        text.prepend(QChar(0xfeff));
    m_bytesDecoded += size;
    scanText(m_comments.visible(text));
}

void LinkScanner::scanText(const QString &text)
{
    const qint64 first = m_position;
    m_text += text;
    for (int i = 0; i < text.size() && !done(); ++i) {
        if (m_tag) {
            m_position = first + i + 1;
            readTag(text.at(i), first + i);
        } else {
            step(text.at(i), first + i);
        }
    }
    // What follows the element's tag, for the next element.
    if (found())
        m_rest = m_text.mid(int(m_tagEnd - m_textStart));
    if (m_tag || done()) {
        m_text.clear();
        m_textStart = first + text.size();
        m_open.clear();
        return;
    }
    // Keep what an "<iframe" still open, or one just begun, may need.
    dropBufferBefore(m_open.empty() ? m_position - elementLength : m_open.front().start);
}

void LinkScanner::step(QChar c, qint64 at)
{
    m_position = at + 1;
    const bool space = c.isSpace();
    // The character after "<iframe" tells which token ends the element's reach.
    if (!m_open.empty() && m_open.back().lastRun < 0)
        m_open.back().lastRun = m_tokens + mirrorMarkup::markerReachTokens - (space ? 0 : 1);
    if (space && m_inToken) {
        m_inToken = false;
        closeReachedCandidates(m_tokens);
        if (m_tag || done())
            return;
    } else if (!space && !m_inToken) {
        m_inToken = true;
        ++m_tokens;
    }
    if (advance(m_pdfMatched, c, marker, markerLength)) {
        m_lastPdfStart = at - (markerLength - 1);
        m_lastPdfEnd = at + 1;
    }
    if (advance(m_tagMatched, c, mirrorMarkup::element, elementLength))
        m_open.push_back({at - (elementLength - 1), -1});
    while (!m_open.empty() && at + 1 - m_open.front().start > maxElementChars)
        m_open.pop_front();
}

void LinkScanner::closeReachedCandidates(qint64 endedRun)
{
    while (!m_open.empty() && m_open.front().lastRun >= 0 && m_open.front().lastRun <= endedRun) {
        const Candidate candidate = m_open.front();
        m_open.pop_front();
        if (accept(candidate))
            return;
    }
}

bool LinkScanner::accept(const Candidate &candidate)
{
    // Greedy: the match ends at the last "pdf" within the reach, which is the
    // latest one seen when the reach closes.
    if (m_lastPdfStart < candidate.start + elementLength)
        return false;
    if (m_lastPdfEnd - candidate.start > maxElementChars)
        return false;
    const int from = int(candidate.start - m_textStart);
    m_element = m_text.mid(from, int(m_lastPdfEnd - candidate.start));
    m_open.clear();
    // The tag is read from its "<": what came so far, then what comes.
    m_tag.emplace(QString::fromLatin1(mirrorMarkup::addressAttribute));
    m_tagStart = candidate.start;
    const int seen = int(m_position - candidate.start);
    for (int i = 0; i < seen && m_tag; ++i)
        readTag(m_text.at(from + i), candidate.start + i);
    return true;
}

void LinkScanner::readTag(QChar c, qint64 at)
{
    if (at - m_tagStart >= maxElementChars) {
        m_tag.reset();
        m_finished = true;
        return;
    }
    if (m_tag->feed(c)) {
        m_tagEnd = at + 1;
        endTag();
    }
}

void LinkScanner::endTag()
{
    if (m_tag->hasAttribute())
        m_address = decodeCharacterReferences(m_tag->rawValue());
    m_tag.reset();
    m_finished = true;
}

void LinkScanner::dropBufferBefore(qint64 position)
{
    if (position <= m_textStart)
        return;
    m_text.remove(0, int(position - m_textStart));
    m_textStart = position;
}

void LinkScanner::findNext()
{
    if (!found())
        return;
    m_address.clear();
    m_element.clear();
    m_finished = false;
    m_tag.reset();
    m_open.clear();
    m_tagMatched = 0;
    m_pdfMatched = 0;
    m_lastPdfStart = m_lastPdfEnd = -1;
    m_inToken = true; // the tag's last character, ">", is no space
    m_text.clear();
    m_textStart = m_position = m_tagEnd;
    scanText(std::exchange(m_rest, QString()));
    if (!done() && m_pageEnded)
        settleAtEnd();
}

void LinkScanner::end()
{
    m_pageEnded = true;
    if (!m_unfinished.isEmpty())
        scanBytes(m_unfinished.constData(), m_unfinished.size());
    m_unfinished.clear();
    const QString held = m_comments.finish();
    if (done())
        m_rest += held;
    else if (!held.isEmpty())
        scanText(held);
    settleAtEnd();
}

void LinkScanner::settleAtEnd()
{
    while (!m_open.empty() && !m_tag && !done()) {
        const Candidate candidate = m_open.front();
        m_open.pop_front();
        accept(candidate);
    }
    if (found())
        m_rest += m_text.mid(int(m_tagEnd - m_textStart));
    // A tag the page ends inside is no tag.
    m_tag.reset();
    m_finished = true;
    m_open.clear();
    m_text.clear();
}
