#include "segmentplanner.h"

#include <algorithm>

namespace {
constexpr qint64 alignment = 64 * 1024;
// A rate a cap shows early: a window this small once it stopped rising.
constexpr double smallWindow = 128 * 1024;
// Rising: more than this much in a span over the one before it.
constexpr double rising = 1.4;
// The trial's verdicts: the first stream kept this much of its rate and the
// trial brought this share of a stream each (a cap per connection); or the
// total rose by this much.
constexpr double keptRate = 0.8;
constexpr double trialShare = 0.3;
constexpr double clearGain = 1.15;
constexpr qint64 historyMs = 6000;

qint64 aligned(qint64 at)
{
    return at / alignment * alignment;
}

// The rest of `view` into `parts` pieces, the upper ones cut; fewer where
// the pieces would be too small.
QVector<Cut> splitInto(int stream, const StreamView &view, int parts)
{
    const qint64 left = view.end - view.next;
    parts = int(std::min<qint64>(parts, left / smallestSegment));
    QVector<Cut> cuts;
    for (int i = 1; i < parts; ++i) {
        const qint64 from = aligned(view.next + left * i / parts);
        const qint64 to = i + 1 < parts ? aligned(view.next + left * (i + 1) / parts) : view.end;
        cuts.append({stream, from, to});
    }
    return cuts;
}
} // namespace

SegmentPlanner::SegmentPlanner(qint64 roundTripMs) : m_rtt(std::clamp<qint64>(roundTripMs, 5, 1000))
{
}

void SegmentPlanner::force(int streams)
{
    m_target = std::clamp(streams, 1, mostStreams);
    m_phase = Phase::Paying;
    m_forced = true;
}

PlanStep SegmentPlanner::next(qint64 ms, const QVector<StreamView> &streams)
{
    Sample sample{ms, {}};
    for (const StreamView &view : streams)
        sample.written.append(view.written);
    m_history.append(sample);
    while (m_history.size() > 2 && m_history.at(1).ms < ms - historyMs)
        m_history.removeFirst();
    while (m_startedAt.size() < streams.size())
        m_startedAt.append(-1);
    for (int i = 0; i < streams.size(); ++i)
        if (m_startedAt.at(i) < 0 && streams.at(i).written > 0)
            m_startedAt[i] = ms;
    switch (m_phase) {
    case Phase::Watching:
        return watch(ms, streams);
    case Phase::Trying:
        return judgeTrial(ms, streams);
    case Phase::Paying:
        return keepPaying(ms, streams);
    case Phase::Alone:
        break;
    }
    return {};
}

PlanStep SegmentPlanner::watch(qint64 ms, const QVector<StreamView> &streams)
{
    const StreamView &first = streams.at(0);
    const qint64 span = std::max<qint64>(2 * m_rtt, 100);
    if (!first.running) {
        m_phase = Phase::Alone;
        return {};
    }
    if (ms < 2 * span)
        return {};
    const double now = rate(0, ms - span, ms), before = rate(0, ms - 2 * span, ms - span);
    if (now <= 0)
        return {};
    // It only rises from here: what is left already comes too soon.
    if (double(first.end - first.next) * 1000 / now < worthMs()) {
        m_phase = Phase::Alone;
        return {};
    }
    if (before <= 0 || now > rising * before)
        return {};
    const bool capLikely = now * double(m_rtt) / 1000 <= smallWindow;
    PlanStep step;
    step.cuts = splitInto(0, first, capLikely ? mostStreams : 2);
    if (step.cuts.isEmpty()) {
        m_phase = Phase::Alone;
        return {};
    }
    m_phase = Phase::Trying;
    m_trialFrom = streams.size();
    m_trialAsked = ms;
    m_firstBefore = now;
    return step;
}

PlanStep SegmentPlanner::judgeTrial(qint64 ms, const QVector<StreamView> &streams)
{
    qint64 started = -1;
    for (int i = m_trialFrom; i < streams.size(); ++i) {
        // Refused: the engine has ended them all and the first goes on alone.
        if (!streams.at(i).running && !streams.at(i).answered) {
            m_phase = Phase::Alone;
            return {};
        }
        if (m_startedAt.value(i, -1) >= 0 && (started < 0 || m_startedAt.at(i) < started))
            started = m_startedAt.at(i);
    }
    if (started < 0) {
        if (ms - m_trialAsked < std::max<qint64>(12 * m_rtt, 1500))
            return {};
    } else if (ms - started < judgeMs()) {
        return {};
    }
    const int tried = streams.size() - m_trialFrom;
    const double first = started < 0 ? m_firstBefore : rate(0, started, ms);
    double trial = 0;
    for (int i = m_trialFrom; started >= 0 && i < streams.size(); ++i)
        trial += rate(i, started, ms);
    // A first stream at its share's end lost no rate to the others.
    const bool firstKept = first >= keptRate * m_firstBefore || !streams.at(0).running;
    // A first stream still gaining speed when the trial was asked is judged
    // by the best it did alone, or by what it kept: the trial must add to that.
    if (firstKept && trial >= trialShare * tried * m_firstBefore) {
        m_target = mostStreams;
    } else if (first + trial >= clearGain * std::max({m_firstBefore, first, bestAlone(started)})) {
        m_target = 1 + tried;
    } else if (!streams.at(0).running) {
        // Gone at its share's end, the first stream cannot take the rest:
        // the trial's streams go on, none added, a stalled one still relieved.
        m_target = 1;
    } else {
        m_phase = Phase::Alone;
        PlanStep step;
        step.withdraw = true;
        return step;
    }
    m_phase = Phase::Paying;
    return keepPaying(ms, streams);
}

PlanStep SegmentPlanner::keepPaying(qint64 ms, const QVector<StreamView> &streams)
{
    PlanStep step;
    QVector<bool> cut(streams.size(), false);
    int running = 0;
    for (const StreamView &view : streams)
        running += view.running && view.next < view.end;
    // A segment that has stopped bringing anything: a new one takes its rest.
    const qint64 stallMs = std::max<qint64>(8 * m_rtt, 800);
    for (int i = 1; i < streams.size(); ++i) {
        const StreamView &view = streams.at(i);
        if (view.running && view.answered && view.cuttable && view.next < view.end &&
            m_startedAt.value(i, -1) >= 0 && ms - quietSince(i, ms) >= stallMs) {
            step.cuts.append({i, view.next, view.end});
            cut[i] = true;
        }
    }
    if (running == 1 && streams.at(0).running && streams.at(0).cuttable && m_forced &&
        m_target > 1) {
        step.cuts = splitInto(0, streams.at(0), m_target);
        return step;
    }
    // Fewer streams than pay: the rest that would come last is split.
    while (running + step.cuts.size() < m_target) {
        int slowest = -1;
        double latest = 0;
        for (int i = 0; i < streams.size(); ++i) {
            const StreamView &view = streams.at(i);
            const double r = recentRate(i, ms);
            // A stream still in its start would look slower than it is.
            const qint64 started = m_startedAt.value(i, -1);
            if (cut.at(i) || !view.running || !view.answered || !view.cuttable ||
                view.end - view.next < 2 * smallestSegment || r <= 0 || started < 0 ||
                ms - started < judgeMs())
                continue;
            const double finish = double(view.end - view.next) * 1000 / r;
            if (finish > latest) {
                latest = finish;
                slowest = i;
            }
        }
        if (slowest < 0 || (!m_forced && latest < worthMs()))
            break;
        const StreamView &view = streams.at(slowest);
        // Shared so that both parts end together, a new stream taking a
        // typical stream's rate.
        QVector<double> rates;
        for (int i = 0; i < streams.size(); ++i)
            if (i != slowest && streams.at(i).running && recentRate(i, ms) > 0)
                rates.append(recentRate(i, ms));
        std::sort(rates.begin(), rates.end());
        const double own = recentRate(slowest, ms);
        const double fresh = rates.isEmpty() ? own : rates.at(rates.size() / 2);
        const qint64 left = view.end - view.next;
        const qint64 from =
            std::clamp(aligned(view.end - qint64(double(left) * fresh / (own + fresh))),
                       view.next + alignment, view.end - smallestSegment);
        step.cuts.append({slowest, from, view.end});
        cut[slowest] = true;
    }
    return step;
}

double SegmentPlanner::rate(int stream, qint64 fromMs, qint64 toMs) const
{
    if (toMs <= fromMs)
        return 0;
    return double(writtenAt(stream, toMs) - writtenAt(stream, fromMs)) * 1000 /
           double(toMs - fromMs);
}

double SegmentPlanner::bestAlone(qint64 untilMs) const
{
    // Over every span a judgement takes, up to the first bytes of the trial.
    const qint64 span = judgeMs();
    double best = 0;
    for (const Sample &sample : m_history)
        if (sample.ms <= untilMs && sample.ms - span >= m_startedAt.value(0, -1))
            best = std::max(best, rate(0, sample.ms - span, sample.ms));
    return best;
}

double SegmentPlanner::recentRate(int stream, qint64 ms) const
{
    const qint64 started = m_startedAt.value(stream, -1);
    if (started < 0)
        return 0;
    const qint64 span = judgeMs();
    // A young stream's rate over its life so far, but never over less than half the span.
    const qint64 from = std::max(ms - span, started);
    return double(writtenAt(stream, ms) - writtenAt(stream, from)) * 1000 /
           double(std::max(ms - from, span / 2));
}

qint64 SegmentPlanner::writtenAt(int stream, qint64 ms) const
{
    // The latest sample at or before the moment.
    auto after = std::upper_bound(m_history.begin(), m_history.end(), ms,
                                  [](qint64 value, const Sample &s) { return value < s.ms; });
    const Sample &sample = after == m_history.begin() ? *after : *(after - 1);
    return sample.written.value(stream, 0);
}

qint64 SegmentPlanner::quietSince(int stream, qint64 ms) const
{
    const qint64 now = writtenAt(stream, ms);
    for (int i = m_history.size() - 1; i >= 0; --i)
        if (m_history.at(i).written.value(stream, 0) != now)
            return i + 1 < m_history.size() ? m_history.at(i + 1).ms : ms;
    return m_history.isEmpty() ? ms : m_history.first().ms;
}

qint64 SegmentPlanner::judgeMs() const
{
    // A new stream's first round trips, seen whole.
    return std::max<qint64>(3 * m_rtt, 150);
}

double SegmentPlanner::worthMs() const
{
    // A new stream's handshake and its first round trips, and a margin.
    return double(8 * m_rtt + 300);
}
