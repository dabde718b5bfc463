#pragma once

#include "logic/pdfcheck.h"
#include "logic/segmentplan.h"
#include "logic/segmentplanner.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <optional>

class PartFile;
class QNetworkReply;
class RangeSegment;

// A large PDF fetched in several ranges at once, where that pays: the first
// answer goes on as it came, and segments are added, withdrawn and split as
// the planner says from the streams' rates (logic/segmentplanner.h). Every
// stream writes its bytes at their place in the part file, and the file is
// judged as assembled.
//
// The first stream stops at the first byte a segment owns, but only once
// every segment asked has proven itself: an answer that is not the range
// asked, of the first answer's version, ends all segments, and the first
// stream goes on alone over what they wrote. So does a segment whose
// overlap with a neighbour disagrees with what that neighbour wrote; with
// the first stream gone, the file is then not whole. A proven segment cut
// short is asked once more for what it left; cut again with the first
// stream gone, the file is not whole.
class SegmentedFetch : public QObject {
    Q_OBJECT

public:
    // Null unless the first answer may be fetched in ranges as well; then
    // it watches the first stream's rate, beginning now. `roundTripMs`: how
    // long the first answer took to begin.
    static SegmentedFetch *forAnswer(QNetworkReply *first, PartFile *file, qint64 roundTripMs,
                                     QObject *parent);
    // For the tests where rates say nothing (a build several times slower):
    // every such answer gets so many streams at once; 0 lets the rates decide.
    static void forceStreams(int streams);
    ~SegmentedFetch() override;

    // The first stream's next bytes, in order. False when it is to stop
    // here: its share is written, or a write failed.
    bool takeFirst(const QByteArray &bytes);
    // The first stream's reply has ended; true once every stream has.
    // ended() follows when the others end later.
    bool firstStreamEnded();
    // Ends every segment at once, for a cancel: the first stream's end then
    // ends it all.
    void abortAll();
    // The transfer's file has moved to a part file of its chosen path.
    void setFile(PartFile *file) { m_file = file; }
    // No segment has been asked: the first stream alone has written, in order.
    bool firstAlone() const { return m_streams.size() == 1; }
    // While held, no segment is asked.
    void holdPlanning(bool held) { m_planHeld = held; }
    // The bytes in the file so far, by every stream, never fewer than before.
    qint64 received() const { return m_reported; }
    // The verdict on the assembled file: `first` is what the first stream
    // told of itself.
    PdfVerdict judge(PdfAnswer first) const;

signals:
    // A segment wrote bytes.
    void progressed();
    // The last stream has ended, after the first.
    void ended();

private:
    // A segment's bytes that a neighbour writes, to compare once it has.
    struct Overlap {
        qint64 at = 0;
        QByteArray bytes;
    };
    struct Stream {
        RangeSegment *segment = nullptr; // null: the first answer
        qint64 position = 0;             // where its next byte comes from
        qint64 next = 0;                 // the next byte of its share
        qint64 end = 0;                  // its share ends before this byte
        qint64 shareFrom = 0;            // where its share began, as its answer came
        int cutFrom = -1;                // the stream it is to relieve, while unproven
        bool running = true;
        bool again = false; // it asks for what a cut segment left
        bool hasWaitingPart() const;
    };

    SegmentedFetch(QNetworkReply *first, PartFile *file, const QByteArray &validator,
                   qint64 roundTripMs, QObject *parent);
    bool feedFirst();
    void plan();
    void stopPlanning();
    QVector<StreamView> views() const;
    void addSegment(qint64 from, qint64 to, int cutFrom, bool again);
    void segmentAnswered(RangeSegment *segment);
    void afterAnswer();
    void segmentBytes(RangeSegment *segment);
    void segmentEnded(RangeSegment *segment);
    void shareCut(int index);
    void fallBack(const QString &why);
    void resumeFirst();
    bool write(Stream &stream, const QByteArray &bytes);
    void keepOverlap(const Stream &stream, qint64 start, const QByteArray &bytes);
    bool overlapsAgree();
    void disagreed();
    bool isDone(const Stream &stream) const;
    void failWrite();
    bool anyWaiting() const;
    bool firstAlive() const;
    void abortSegment(int index);
    void settleIfDone();
    int indexOf(const RangeSegment *segment) const;
    int runningStreams(bool waitingToo) const;
    QByteArray tailOfFile() const;

    QNetworkReply *m_first; // the transfer's, not owned
    QNetworkRequest m_request;
    PartFile *m_file; // the transfer's
    QByteArray m_validator;
    qint64 m_length;
    QVector<Stream> m_streams; // the first answer's first
    QByteArray m_held;         // the first stream's bytes past its share, while segments wait
    ByteCoverage m_coverage;
    QVector<Overlap> m_overlaps; // not yet compared
    qint64 m_disputed = -1;      // where an overlap disagreed
    qint64 m_reported = 0;
    QByteArray m_head;

    SegmentPlanner m_planner;
    QTimer m_tick;
    QElapsedTimer m_clock; // since the first answer began
    bool m_planning = true;
    bool m_planHeld = false;

    bool m_firstEnded = false;
    bool m_firstStopped = false; // by its share's end, not by the network
    bool m_settled = false;
    std::optional<Failure> m_writeFailure;
    QString m_gapReason; // why a part is missing, when no stream's error says
    Failure m_gapKind;
};
