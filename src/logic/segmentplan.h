#pragma once

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

// When a PDF is fetched in several ranges at once, and how it is cut: a
// mirror that caps each connection, or a lossy far link, gives more to
// several streams; a fast clean link gives nothing more, and every extra
// stream costs a connection. Pure functions: the engine measures and asks.

// A PDF shorter than this comes in one stream, whatever the link.
constexpr qint64 segmentedMinimumLength = 4 * 1024 * 1024;
// Streams in all, the first answer's included.
constexpr int mostStreams = 4;
// No span is cut into pieces smaller than this.
constexpr qint64 smallestSegment = 512 * 1024;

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

// The summed rate of the streams over one window, with so many running.
struct RateWindow {
    int streams = 1;
    double bytesPerSecond = 0;
};

// What to do after the latest window: add so many segments, measure once
// more, or add no more for good. A rate is judged once it is steady (two
// windows in a row with the same streams within a fifth of each other): a
// stream still in its start, or a lossy link's swings,
// would make any addition look like a gain. Steady with one stream, one
// segment is added to see what it brings, unless what is left would come
// within a second anyway; then, steady again, more are added only if that
// raised the rate clearly: as many again as run already when each new
// stream brought nearly a stream's worth (a cap per connection), one when
// it brought less. A rate that never steadies adds nothing. When the one
// segment tried brought nothing clear, it is withdrawn: the first stream,
// whose connection has long left its start, goes on alone.
struct PlanStep {
    int add = 0;
    bool stop = false;
    bool withdraw = false;
};
PlanStep nextStep(const QVector<RateWindow> &windows, qint64 bytesLeft);

// The part of a running stream still to come: from..to-1.
struct Span {
    qint64 from = 0;
    qint64 to = 0;
    bool splittable = true; // false while a segment cut from it has not answered
};

// Where a new segment starts: the largest splittable span is halved, the
// new segment taking the upper half (to its end). -1 when no span is worth
// cutting; the index of the span cut is in `which`.
qint64 splitLargest(const QVector<Span> &spans, int *which);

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
