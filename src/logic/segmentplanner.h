#pragma once

#include <QVector>
#include <QtGlobal>

// When a PDF that may come in ranges gets more streams, and which part of
// the file each new one takes. Pure: the engine tells it every stream's
// bytes at each moment and does what it says.
//
// One stream's rate stops rising either because the link is full or because
// the mirror caps each connection (or loss holds each stream); only a trial
// tells them apart. Once the first stream's rate has stopped rising, and
// the rest would take longer than a new stream's start, a trial is asked: one
// segment, or three where the rate shows a small window (a cap, likely). It
// is judged within a few round trips of its first bytes by what all
// streams deliver together: when the first stream kept its rate and the
// trial brought a good part of one, each connection is capped and the
// streams go up to the most; when the total rose clearly over the best the
// first stream did alone, the trial stays; otherwise it is withdrawn at once
// and the first stream goes on alone.
// No part waits on a slow stream: a stream that stalls has its rest taken
// over, and when one ends, the rest that would come last is split.

// Streams in all, the first answer's included.
constexpr int mostStreams = 4;
// No share is cut into pieces smaller than this.
constexpr qint64 smallestSegment = 512 * 1024;

// One stream as the engine sees it now.
struct StreamView {
    qint64 next = 0;      // its next byte to write
    qint64 end = 0;       // its share ends before this byte
    qint64 written = 0;   // of its share so far
    bool running = true;  // it goes on (a finished or ended one does not)
    bool answered = true; // its answer has come and is the range asked
    bool cuttable = true; // false while a cut from it has not answered
};

// A new segment: from..to-1, taken from the share of `stream`.
struct Cut {
    int stream = 0;
    qint64 from = 0;
    qint64 to = 0;
};

struct PlanStep {
    QVector<Cut> cuts;
    bool withdraw = false; // every segment ends; the first stream goes on alone
};

class SegmentPlanner {
public:
    // `roundTripMs`: how long the first answer took to begin, about one
    // round trip on a connection opened ahead.
    explicit SegmentPlanner(qint64 roundTripMs);

    // So many streams from the start, whatever the rates; never withdrawn.
    void force(int streams);
    // What to do `ms` after the first answer began, with its streams as
    // they are (the first answer's first, then each segment asked, in the
    // order asked).
    PlanStep next(qint64 ms, const QVector<StreamView> &streams);
    // It will ask for nothing more.
    bool isDone() const { return m_phase == Phase::Alone; }

private:
    enum class Phase { Watching, Trying, Paying, Alone };
    struct Sample {
        qint64 ms;
        QVector<qint64> written;
    };

    PlanStep watch(qint64 ms, const QVector<StreamView> &streams);
    PlanStep judgeTrial(qint64 ms, const QVector<StreamView> &streams);
    PlanStep keepPaying(qint64 ms, const QVector<StreamView> &streams);
    double rate(int stream, qint64 fromMs, qint64 toMs) const;
    double recentRate(int stream, qint64 ms) const;
    // The first stream's best rate over a judgement's span, alone until then.
    double bestAlone(qint64 untilMs) const;
    qint64 writtenAt(int stream, qint64 ms) const;
    qint64 quietSince(int stream, qint64 ms) const;
    qint64 judgeMs() const;
    double worthMs() const;

    qint64 m_rtt;
    int m_target = 1;
    bool m_forced = false;
    Phase m_phase = Phase::Watching;
    QVector<Sample> m_history;
    QVector<qint64> m_startedAt; // when each stream's first bytes came; -1: not yet
    int m_trialFrom = 0;         // the first segment of the trial
    qint64 m_trialAsked = 0;
    double m_firstBefore = 0; // the first stream's rate as the trial was asked
};
