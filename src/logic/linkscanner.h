#pragma once

#include <QByteArray>
#include <QString>

#include "htmlcomment.h"
#include "starttag.h"

#include <deque>
#include <optional>

// Finds the PDF's address in an article page that arrives in chunks.
//
// The element is what "<iframe\s*\S*\s*\S*\s*\S*pdf" would match first in the
// whole page (case-sensitive, greedy): an "<iframe" followed, within its next
// three non-space tokens, by the letters "pdf", the match ending at the last
// such "pdf" (the markup itself is named in mirrormarkup.h). Its address is
// the value of the tag's address attribute, read as a browser reads the tag;
// a tag without it, or one the page ends inside, is no element. Comments are
// taken out of the text first (htmlcomment.h), as a browser never sees what
// they hold: the pattern and the tag are read in the text that is left. The
// scan is one pass over the text, keeps only the text from the oldest
// "<iframe" still open, and gives the same result however the page was cut
// into chunks.
class LinkScanner {
public:
    // A page that grows past this is given up as a page without the element.
    static constexpr qint64 maxPageBytes = 32 * 1024 * 1024;
    // An "<iframe" whose three tokens, or whose tag, reach further than this
    // is not a link.
    static constexpr qint64 maxElementChars = 1024 * 1024;

    LinkScanner();
    ~LinkScanner();
    LinkScanner(const LinkScanner &) = delete;
    LinkScanner &operator=(const LinkScanner &) = delete;

    // Has no effect once the element was found or the page given up.
    void feed(const QByteArray &chunk);
    // The page has ended: an element still open at the end is decided now.
    void finish();
    // Once found: forgets the element and looks for the next one by the same
    // rule, in the page after the element's tag, in what came and what comes.
    void findNext();

    bool found() const { return !m_address.isEmpty(); }
    bool abandoned() const { return m_abandoned; }
    bool done() const { return found() || m_abandoned || m_finished; }
    qint64 bytesSeen() const { return m_bytesSeen; }
    // The element match, also when its tag turns out to have no address.
    QString element() const { return m_element; }
    // The address attribute's value, character references decoded; empty
    // until found.
    QString address() const { return m_address; }

private:
    struct Candidate {
        qint64 start;   // position of its "<"
        qint64 lastRun; // index of the token that ends its reach; -1 until known
    };

    void scanBytes(const char *bytes, int size);
    // `text` is the page's text with its comments taken out.
    void scanText(const QString &text);
    void step(QChar c, qint64 at);
    void closeReachedCandidates(qint64 endedRun);
    bool accept(const Candidate &candidate);
    void readTag(QChar c, qint64 at);
    void endTag();
    void dropBufferBefore(qint64 position);
    void end();
    void settleAtEnd();

    QByteArray m_unfinished; // a UTF-8 sequence the next chunk may complete
    qint64 m_bytesDecoded = 0;
    CommentSkipper m_comments;
    // Positions count the text outside comments.
    QString m_text;         // page text from m_textStart on
    qint64 m_textStart = 0; // position of m_text[0] in the page
    qint64 m_position = 0;  // position of the next character
    qint64 m_bytesSeen = 0;
    std::deque<Candidate> m_open;
    int m_tagMatched = 0; // characters of "<iframe" matched so far
    int m_pdfMatched = 0; // characters of "pdf" matched so far
    qint64 m_lastPdfStart = -1;
    qint64 m_lastPdfEnd = -1;
    bool m_inToken = false;
    qint64 m_tokens = 0; // tokens (non-space runs) started so far
    bool m_abandoned = false;
    bool m_finished = false;
    QString m_element;
    std::optional<StartTagReader> m_tag; // the element's tag, while it is read
    qint64 m_tagStart = -1;
    qint64 m_tagEnd = -1; // position after the found element's tag
    QString m_rest;       // the text after it that was not scanned yet
    bool m_pageEnded = false;
    QString m_address;
};
