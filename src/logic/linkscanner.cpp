#include "linkscanner.h"

#include <QRegExp>
#include <QTextCodec>
#include <QTextDecoder>

namespace {
constexpr char16_t tag[] = u"<iframe";
constexpr int tagLength = 7;
constexpr char16_t pdf[] = u"pdf";
constexpr int pdfLength = 3;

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
} // namespace

LinkScanner::LinkScanner() : m_decoder(QTextCodec::codecForMib(106)->makeDecoder()) // UTF-8
{
}

LinkScanner::~LinkScanner() = default;

void LinkScanner::feed(const QByteArray &chunk)
{
    if (done())
        return;
    const qint64 room = maxPageBytes - m_bytesSeen;
    const QByteArray taken = chunk.size() > room ? chunk.left(int(room)) : chunk;
    m_bytesSeen += taken.size();
    scanText(m_decoder->toUnicode(taken));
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

void LinkScanner::scanText(const QString &text)
{
    const qint64 first = m_position;
    m_text += text;
    for (int i = 0; i < text.size() && !found(); ++i)
        step(text.at(i), first + i);
    if (found()) {
        m_text.clear();
        m_open.clear();
        return;
    }
    // Keep what an "<iframe" still open, or one just begun, may need.
    dropBufferBefore(m_open.empty() ? m_position - tagLength : m_open.front().start);
}

void LinkScanner::step(QChar c, qint64 at)
{
    m_position = at + 1;
    const bool space = c.isSpace();
    // The character after "<iframe" tells which token ends the element's reach.
    if (!m_open.empty() && m_open.back().lastRun < 0)
        m_open.back().lastRun = space ? m_tokens + 3 : m_tokens + 2;
    if (space && m_inToken) {
        m_inToken = false;
        closeReachedCandidates(m_tokens);
        if (found())
            return;
    } else if (!space && !m_inToken) {
        m_inToken = true;
        ++m_tokens;
    }
    if (advance(m_pdfMatched, c, pdf, pdfLength)) {
        m_lastPdfStart = at - (pdfLength - 1);
        m_lastPdfEnd = at + 1;
    }
    if (advance(m_tagMatched, c, tag, tagLength))
        m_open.push_back({at - (tagLength - 1), -1});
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
    if (m_lastPdfStart < candidate.start + tagLength)
        return false;
    if (m_lastPdfEnd - candidate.start > maxElementChars)
        return false;
    m_element = m_text.mid(int(candidate.start - m_textStart), int(m_lastPdfEnd - candidate.start));
    m_link = linkFromElement(m_element);
    return true;
}

void LinkScanner::dropBufferBefore(qint64 position)
{
    if (position <= m_textStart)
        return;
    m_text.remove(0, int(position - m_textStart));
    m_textStart = position;
}

void LinkScanner::end()
{
    m_finished = true;
    while (!m_open.empty() && !found()) {
        const Candidate candidate = m_open.front();
        m_open.pop_front();
        accept(candidate);
    }
    m_open.clear();
    m_text.clear();
}

QString linkFromElement(const QString &element)
{
    const QRegExp upToHost(QStringLiteral("<iframe\\D*\\S*//"), Qt::CaseSensitive, QRegExp::RegExp);
    QString link = element;
    return link.replace(upToHost, QStringLiteral("https://"));
}
