#include "segmentedfetch.h"

#include "failurecause.h"
#include "partfile.h"
#include "rangesegment.h"
#include "trace.h"

#include <QDebug>
#include <QNetworkReply>

#include <algorithm>

namespace {
// How often the planner looks: a few times a round trip on a far link.
constexpr int tickMs = 25;
int forcedStreams = 0;
// The first stream's bytes past its share, kept while a segment has not
// answered: beyond this the waiting segments are given up instead.
constexpr qint64 mostHeld = 1024 * 1024;
constexpr qint64 tailBlock = 64 * 1024;
} // namespace

bool SegmentedFetch::Stream::hasWaitingPart() const
{
    // Proven, it has yet to bring the bytes below its share that the
    // stream before it writes.
    return running && segment && (!segment->isProven() || position < shareFrom);
}

void SegmentedFetch::forceStreams(int streams)
{
    forcedStreams = streams;
}

SegmentedFetch *SegmentedFetch::forAnswer(QNetworkReply *first, PartFile *file, qint64 roundTripMs,
                                          QObject *parent)
{
    FirstAnswer answer;
    answer.status = first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.contentEncoding = first->rawHeader("Content-Encoding");
    const QVariant length = first->header(QNetworkRequest::ContentLengthHeader);
    answer.length = length.isValid() ? length.toLongLong() : -1;
    answer.acceptRanges = first->rawHeader("Accept-Ranges");
    answer.etag = first->rawHeader("ETag");
    answer.lastModified = first->rawHeader("Last-Modified");
    const QByteArray validator = rangeValidator(answer);
    return validator.isEmpty() ? nullptr
                               : new SegmentedFetch(first, file, validator, roundTripMs, parent);
}

SegmentedFetch::SegmentedFetch(QNetworkReply *first, PartFile *file, const QByteArray &validator,
                               qint64 roundTripMs, QObject *parent)
    : QObject(parent), m_first(first), m_request(first->request()), m_file(file),
      m_validator(validator),
      m_length(first->header(QNetworkRequest::ContentLengthHeader).toLongLong()),
      m_planner(roundTripMs)
{
    // Asked where the first answer came from, past its redirects.
    m_request.setUrl(first->url());
    Stream whole;
    whole.end = m_length;
    m_streams.append(whole);
    if (forcedStreams > 0)
        m_planner.force(forcedStreams);
    m_clock.start();
    connect(&m_tick, &QTimer::timeout, this, &SegmentedFetch::plan);
    m_tick.start(tickMs);
    plan();
}

SegmentedFetch::~SegmentedFetch() = default;

bool SegmentedFetch::takeFirst(const QByteArray &bytes)
{
    if (m_head.size() < pdfHeadSize)
        m_head += bytes.left(pdfHeadSize - m_head.size());
    m_held += bytes;
    return feedFirst();
}

bool SegmentedFetch::feedFirst()
{
    Stream &first = m_streams[0];
    for (;;) {
        const QByteArray now = m_held.left(int(qMax<qint64>(0, first.end - first.position)));
        m_held.remove(0, now.size());
        if (!write(first, now))
            return false;
        if (overlapsAgree())
            break;
        // It goes on over the rest, its own bytes held past its share first.
        fallBack(QStringLiteral("a range disagrees with the bytes before it"));
    }
    if (first.next < first.end || first.end == m_length)
        return true;
    // Its share is written. It may only go once no segment can still fail.
    if (anyWaiting() && m_held.size() <= mostHeld)
        return true;
    if (anyWaiting()) {
        // A segment slower to answer than the first stream to reach it:
        // the first goes on over what it holds, and no segment is left
        // owning a part that nothing writes.
        fallBack(QStringLiteral("a segment answered too late"));
        return feedFirst();
    }
    m_firstStopped = true;
    m_held.clear();
    return false;
}

bool SegmentedFetch::firstStreamEnded()
{
    if (m_firstEnded)
        return m_settled;
    m_firstEnded = true;
    Stream &first = m_streams[0];
    first.running = false;
    const bool cut =
        !m_firstStopped && (first.next < first.end || m_first->error() != QNetworkReply::NoError);
    // Ended at its share's end, the others may still be split as they lag.
    if (cut)
        stopPlanning();
    // Cut, it leaves a gap no segment was asked for; whole, what still
    // waits to relieve it is not needed.
    for (int i = 1; i < m_streams.size(); ++i)
        if (m_streams.at(i).running && (cut || m_streams.at(i).cutFrom == 0))
            abortSegment(i);
    m_settled = runningStreams(true) == 0;
    return m_settled;
}

void SegmentedFetch::abortAll()
{
    stopPlanning();
    for (int i = 1; i < m_streams.size(); ++i)
        if (m_streams.at(i).running)
            abortSegment(i);
    settleIfDone();
}

void SegmentedFetch::stopPlanning()
{
    m_planning = false;
    m_tick.stop();
}

void SegmentedFetch::plan()
{
    if (!m_planning || m_planHeld)
        return;
    // Only a PDF is worth more connections: a page is judged as it came.
    if (!looksLikePdf(m_head)) {
        if (m_head.size() >= pdfHeadSize) {
            stopPlanning();
        }
        return;
    }
    const PlanStep step = m_planner.next(m_clock.elapsed(), views());
    // Withdrawn only while the first stream can still take every share on.
    if (step.withdraw && firstAlive()) {
        fallBack(QStringLiteral("no faster than one stream"));
        resumeFirst();
        return;
    }
    for (const Cut &cut : step.cuts)
        addSegment(cut.from, cut.to, cut.stream, false);
    if (m_planner.isDone()) {
        stopPlanning();
    }
}

QVector<StreamView> SegmentedFetch::views() const
{
    QVector<StreamView> views(m_streams.size());
    for (int i = 0; i < m_streams.size(); ++i) {
        const Stream &stream = m_streams.at(i);
        StreamView &view = views[i];
        view.next = stream.next;
        view.end = stream.end;
        view.answered = !stream.segment || stream.segment->isProven();
        view.written = !stream.segment ? stream.next
                       : view.answered ? stream.next - stream.shareFrom
                                       : 0;
        view.running = stream.running && !(i == 0 && m_firstStopped);
        view.cuttable = std::none_of(m_streams.begin(), m_streams.end(), [i](const Stream &s) {
            return s.running && s.segment && !s.segment->isProven() && s.cutFrom == i;
        });
    }
    return views;
}

void SegmentedFetch::addSegment(qint64 from, qint64 to, int cutFrom, bool again)
{
    auto *segment = new RangeSegment(m_request, *m_first->manager(), m_first->readBufferSize(),
                                     from, to, m_length, m_validator, this);
    Stream stream;
    stream.segment = segment;
    stream.position = segment->askedFrom();
    stream.next = from;
    stream.shareFrom = from;
    stream.end = to;
    stream.cutFrom = cutFrom;
    stream.again = again;
    m_streams.append(stream);
    connect(segment, &RangeSegment::answered, this, [this, segment] { segmentAnswered(segment); });
    connect(segment, &RangeSegment::bytesCame, this, [this, segment] { segmentBytes(segment); });
    connect(segment, &RangeSegment::ended, this, [this, segment] { segmentEnded(segment); });
    qCDebug(lintavoTrace) << (again ? "PDF分段下载中断，重新请求其余部分：" : "PDF分段下载：")
                          << rangeHeader(from, to);
}

void SegmentedFetch::segmentAnswered(RangeSegment *segment)
{
    const int index = indexOf(segment);
    if (!m_streams.at(index).running)
        return;
    if (segment->isRefused()) {
        const QString why = segment->whyRefused();
        abortSegment(index);
        if (firstAlive()) {
            fallBack(why);
            resumeFirst();
        } else if (m_streams.at(index).again) {
            // Nothing can take the part over: the file stays with a gap.
            qCDebug(lintavoTrace) << "PDF分段下载未能补全：" << why;
            abortAll();
        } else {
            stopPlanning(); // the stream it was to relieve goes on with its share
            afterAnswer();
        }
        return;
    }
    Stream &stream = m_streams[index];
    if (stream.cutFrom >= 0) {
        Stream &owner = m_streams[stream.cutFrom];
        const qint64 boundary = qMax(stream.next, owner.next);
        stream.cutFrom = -1;
        if (!owner.running || boundary >= stream.end) {
            abortSegment(index); // the stream it was to relieve got there first
        } else {
            // Several may be cut from one share at once: it ends at the lowest.
            owner.end = qMin(owner.end, boundary);
            stream.next = boundary;
            stream.shareFrom = boundary;
            if (owner.segment && owner.next >= owner.end)
                abortSegment(int(&owner - m_streams.data()));
        }
    }
    afterAnswer();
}

void SegmentedFetch::afterAnswer()
{
    if (anyWaiting())
        return;
    Stream &first = m_streams[0];
    if (first.running && !m_firstStopped && first.end < m_length && first.next >= first.end) {
        // Held past its share until now: every segment has proven itself.
        m_firstStopped = true;
        m_held.clear();
        m_first->abort();
        return;
    }
    settleIfDone();
}

void SegmentedFetch::segmentBytes(RangeSegment *segment)
{
    const int index = indexOf(segment);
    Stream &stream = m_streams[index];
    if (!stream.running)
        return;
    const bool waited = stream.hasWaitingPart();
    if (!write(stream, segment->takeBytes())) {
        failWrite();
        return;
    }
    if (!overlapsAgree()) {
        disagreed();
        return;
    }
    if (isDone(stream))
        abortSegment(index); // its share is written; the rest is another's
    emit progressed();
    if (waited && !m_streams.at(index).hasWaitingPart())
        afterAnswer();
    settleIfDone();
}

void SegmentedFetch::segmentEnded(RangeSegment *segment)
{
    const int index = indexOf(segment);
    if (!m_streams.at(index).running)
        return;
    if (!segment->isProven()) // ended before its answer: segmentAnswered() had it
        return;
    // Takes the bytes that came with the end; if they complete the share, segmentBytes() stops the
    // stream and nothing is left to do.
    segmentBytes(segment);
    Stream &stream = m_streams[index];
    if (!stream.running)
        return;
    stream.running = false;
    // What was to relieve it is part of what it left, or not needed.
    for (int i = 1; i < m_streams.size(); ++i)
        if (m_streams.at(i).hasWaitingPart() && m_streams.at(i).cutFrom == index)
            abortSegment(i);
    if (m_streams.at(index).next < m_streams.at(index).end)
        shareCut(index);
    afterAnswer();
}

void SegmentedFetch::shareCut(int index)
{
    const Stream &cut = m_streams.at(index);
    if (!cut.again) {
        addSegment(cut.next, cut.end, -1, true);
        return;
    }
    if (firstAlive()) {
        fallBack(cut.segment->reply().errorString());
        resumeFirst();
        return;
    }
    m_gapReason = cut.segment->reply().errorString();
    m_gapKind = networkFailure(cut.segment->reply());
    qCDebug(lintavoTrace) << "PDF分段下载再次中断：" << rangeHeader(cut.next, cut.end);
    abortAll();
}

void SegmentedFetch::fallBack(const QString &why)
{
    qCDebug(lintavoTrace) << "PDF分段下载作罢，由首个连接独自完成：" << why;
    stopPlanning();
    for (int i = 1; i < m_streams.size(); ++i)
        if (m_streams.at(i).running)
            abortSegment(i);
    m_overlaps.clear();
    m_disputed = -1;
    Stream &first = m_streams[0];
    m_coverage.forgetFrom(first.next);
    first.end = m_length;
}

void SegmentedFetch::resumeFirst()
{
    if (!feedFirst())
        m_first->abort();
}

bool SegmentedFetch::write(Stream &stream, const QByteArray &bytes)
{
    const qint64 start = stream.position;
    stream.position += bytes.size();
    if (stream.segment)
        keepOverlap(stream, start, bytes);
    const qint64 from = qMax(start, stream.next);
    const qint64 to = qMin(stream.position, stream.end);
    if (to <= from || m_writeFailure)
        return !m_writeFailure;
    const QByteArray part = bytes.mid(int(from - start), int(to - from));
    if (m_file->writeAt(from, part) != part.size()) {
        m_writeFailure = m_file->failure();
        return false;
    }
    m_coverage.add(from, part.size());
    stream.next = to;
    m_reported = qMax(m_reported, m_coverage.covered());
    return true;
}

void SegmentedFetch::keepOverlap(const Stream &stream, qint64 start, const QByteArray &bytes)
{
    const qint64 to = start + bytes.size();
    const qint64 zones[2][2] = {{stream.shareFrom - rangeOverlap, stream.shareFrom},
                                {stream.end, stream.end + rangeOverlap}};
    for (const auto &zone : zones) {
        const qint64 from = qMax(start, zone[0]), until = qMin(to, zone[1]);
        if (until > from)
            m_overlaps.append({from, bytes.mid(int(from - start), int(until - from))});
    }
}

bool SegmentedFetch::overlapsAgree()
{
    for (int i = 0; i < m_overlaps.size();) {
        const Overlap &overlap = m_overlaps.at(i);
        const qint64 to = overlap.at + overlap.bytes.size();
        if (!m_coverage.covers(overlap.at, to)) {
            ++i;
            continue;
        }
        if (m_file->readAt(overlap.at, overlap.bytes.size()) != overlap.bytes) {
            m_disputed = overlap.at;
            qCDebug(lintavoTrace) << "PDF分段与相邻部分不符：" << rangeHeader(overlap.at, to);
            m_overlaps.clear();
            return false;
        }
        m_overlaps.remove(i);
    }
    return true;
}

void SegmentedFetch::disagreed()
{
    if (firstAlive()) {
        fallBack(QStringLiteral("a range disagrees with its neighbour"));
        resumeFirst();
        return;
    }
    // Which of the two is right cannot be told: nothing is put in place.
    stopPlanning();
    abortAll();
}

bool SegmentedFetch::isDone(const Stream &stream) const
{
    // A segment's share is written, and what it overlaps above has come.
    return stream.next >= stream.end &&
           stream.position >= qMin(stream.segment->askedTo(), stream.end + rangeOverlap);
}

void SegmentedFetch::failWrite()
{
    for (int i = 1; i < m_streams.size(); ++i)
        if (m_streams.at(i).running)
            abortSegment(i);
    if (firstAlive() && !m_firstEnded)
        m_first->abort();
    settleIfDone();
}

bool SegmentedFetch::anyWaiting() const
{
    return std::any_of(m_streams.begin(), m_streams.end(),
                       [](const Stream &stream) { return stream.hasWaitingPart(); });
}

bool SegmentedFetch::firstAlive() const
{
    return m_streams.at(0).running && !m_firstStopped && !m_firstEnded;
}

void SegmentedFetch::abortSegment(int index)
{
    // Cleared first, because abort() can emit the segment's signals at once and their handlers
    // turn away a stream that is not running. Not for index 0, which has no segment.
    m_streams[index].running = false;
    m_streams.at(index).segment->abort();
}

void SegmentedFetch::settleIfDone()
{
    if (m_settled || !m_firstEnded || runningStreams(true) > 0)
        return;
    m_settled = true;
    stopPlanning();
    overlapsAgree();
    emit ended();
}

int SegmentedFetch::indexOf(const RangeSegment *segment) const
{
    // The signal handlers can use the result as an index directly, because addSegment() appends
    // the stream before it connects the signals.
    for (int i = 1; i < m_streams.size(); ++i)
        if (m_streams.at(i).segment == segment)
            return i;
    return -1;
}

int SegmentedFetch::runningStreams(bool waitingToo) const
{
    int count = 0;
    for (int i = 0; i < m_streams.size(); ++i) {
        const Stream &stream = m_streams.at(i);
        if (stream.running && (waitingToo || !stream.hasWaitingPart()) &&
            !(i == 0 && m_firstStopped))
            ++count;
    }
    return count;
}

PdfVerdict SegmentedFetch::judge(PdfAnswer first) const
{
    if (m_writeFailure)
        return {QStringLiteral("write error: ") + m_writeFailure->detail, *m_writeFailure};
    if (m_disputed >= 0)
        return {QStringLiteral("the ranges disagree at byte %1").arg(m_disputed),
                {FailureKind::NotWholePdf}};
    // Stopped at its share's end, the first stream's abort was no failure.
    if (m_firstStopped)
        first.networkError.clear();
    if (first.networkError.isEmpty() && !m_gapReason.isEmpty()) {
        first.networkError = m_gapReason;
        first.network = m_gapKind;
    }
    if (m_coverage.overlapped() ||
        (m_coverage.covered() == m_length && !m_coverage.isWhole(m_length)))
        return {QStringLiteral("some bytes were written twice"), {FailureKind::NotWholePdf}};
    first.statedLength = m_length;
    first.bytesReceived = m_coverage.covered();
    first.bytesDecoded = first.bytesReceived;
    first.bytesWritten = first.bytesReceived;
    first.head = m_file->readAt(0, pdfHeadSize);
    first.tail = tailOfFile();
    return judgePdfAnswer(first);
}

QByteArray SegmentedFetch::tailOfFile() const
{
    // Back from the end to the block with its last byte that is not white
    // space; the kilobyte before that byte may reach into the block before.
    for (qint64 end = m_length; end > 0;) {
        const qint64 from = qMax<qint64>(0, end - tailBlock);
        const QByteArray block = m_file->readAt(from, end - from);
        if (block.size() != end - from)
            return {};
        PdfTail probe;
        probe.append(block);
        if (!probe.bytes().isEmpty()) {
            const qint64 before = qMax<qint64>(0, from - pdfTailSize);
            PdfTail tail;
            tail.append(m_file->readAt(before, from - before) + block);
            return tail.bytes();
        }
        // A block of white space alone is passed over: with 200,000 bytes, 134,464 to 200,000 is
        // read first, then 68,928 to 134,464.
        end = from;
    }
    return {};
}
