#pragma once

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

// Whether a PDF may be fetched in several ranges at once, how each is asked
// and proven, and the proof that the pieces make the whole file. Pure
// functions; when ranges pay is segmentplanner.h's.

// A PDF shorter than this comes in one stream, whatever the link.
constexpr qint64 segmentedMinimumLength = 4 * 1024 * 1024;
// What the first answer said of itself, as far as ranges go.
struct FirstAnswer {
    int status = 0;
    QByteArray contentEncoding;
    qint64 length = -1; // the stated Content-Length; -1 when none
    QByteArray acceptRanges;
    QByteArray etag;
    QByteArray lastModified;
};

// What a range request is sent with as If-Range: the ETag, else the
// Last-Modified date; empty when the answer may not be fetched in ranges
// (not a plain 200 of at least segmentedMinimumLength that accepts byte
// ranges and names its version).
QByteArray rangeValidator(const FirstAnswer &answer);
// The version an answer names for itself, as rangeValidator() takes it: a
// strong ETag, else the Last-Modified date. A range is of the first
// answer's version only when its own is the same.
QByteArray versionOf(const QByteArray &etag, const QByteArray &lastModified);

// Each range is asked this much wider at both ends: those bytes are the
// neighbouring streams' too, and must agree with what they wrote. A range
// that keeps its version's name while its bytes are another's shows there.
constexpr qint64 rangeOverlap = 4 * 1024;
// What is asked for the bytes from..to-1 of a file of `length` bytes.
struct Asked {
    qint64 from = 0;
    qint64 to = 0;
};
Asked withOverlap(qint64 from, qint64 to, qint64 length);

// "bytes=FROM-LAST" for the bytes from..to-1.
QByteArray rangeHeader(qint64 from, qint64 to);

// The answer to a range request is those bytes of that same PDF: 206,
// no encoding, and "Content-Range: bytes FROM-LAST/TOTAL" exactly as asked.
bool isAskedRange(int status, const QByteArray &contentEncoding, const QByteArray &contentRange,
                  qint64 from, qint64 to, qint64 total);

// The byte ranges of a file that have been written, to prove that each
// byte of it was written exactly once.
class ByteCoverage {
public:
    // Notes from..from+length-1 as written; false when some of it already was.
    bool add(qint64 from, qint64 length);
    // Every byte from..to-1 has been written.
    bool covers(qint64 from, qint64 to) const;
    // Forgets what was written from `from` on: it will be written again.
    void forgetFrom(qint64 from);
    qint64 covered() const;
    bool overlapped() const { return m_overlapped; }
    // Every byte 0..length-1 written once, nothing beyond.
    bool isWhole(qint64 length) const;

private:
    struct Range {
        qint64 from;
        qint64 to;
    };
    QVector<Range> m_ranges; // sorted, disjoint, adjacent ones merged
    bool m_overlapped = false;
};
