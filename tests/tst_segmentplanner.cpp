// When a PDF gets more streams: the planner against simulated links, each
// stream's rate given by the link and by its own start, the planner's cuts
// and withdrawals carried out as the engine does.
#include "logic/segmentplanner.h"

#include <QtTest>

#include <cmath>
#include <functional>

namespace {
constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 tickMs = 25;
constexpr qint64 stepMs = 5;

// A link: each running stream's rate in bytes per second, from the window
// its age allows (slow start from ten packets, doubling each round trip).
struct Link {
    qint64 rttMs = 40;
    double capacity = 0;   // shared by all streams; 0: none
    double perStream = 0;  // each stream's own bound; 0: none
    double swing = 0;      // each stream's bound swings by this share, every 200 ms
    int slowStream = -1;   // this segment (1 is the first asked) ...
    double slowShare = 1;  // ... gets this share of its bound
    qint64 stallAtMs = -1; // ... and brings nothing from then on
    // Out of its slow start (five round trips) a stream has this share of
    // the capacity, and the whole of it after rampMs more (a queue drained,
    // a rate probed).
    double plateau = 1;
    qint64 rampMs = 0;
    int answerRtts = 3; // a segment's answer comes so many round trips after it is asked
};

struct SimStream {
    qint64 next, end, written = 0;
    qint64 askedMs;
    int cutFrom;
    bool running = true, answered = false;
};

struct Outcome {
    int asked = 0;
    bool withdrawn = false;
    bool gap = false;        // withdrawn once the first stream had gone: nothing takes the rest
    QVector<int> cutStreams; // whose share each cut took from
    qint64 doneMs = -1;
    qint64 allRunningMs = -1; // when mostStreams first ran at once
};

double swingOf(int stream, qint64 ms)
{
    // Deterministic, different for each stream and each 200 ms.
    const quint32 seed = quint32(stream * 7919 + int(ms / 200) * 104729);
    return double((seed * 2654435761u) >> 16 & 0xffff) / 65535.0 * 2 - 1;
}

QVector<double> rates(const Link &link, const QVector<SimStream> &streams, qint64 ms)
{
    QVector<double> wanted(streams.size(), 0);
    for (int i = 0; i < streams.size(); ++i) {
        const SimStream &s = streams.at(i);
        if (!s.running || !s.answered)
            continue;
        const double age = double(ms - s.askedMs - (i ? 3 : 1) * link.rttMs);
        double bound = 14600.0 * std::pow(2.0, std::min(age, 2000.0) / double(link.rttMs)) /
                       (double(link.rttMs) / 1000);
        if (link.perStream > 0)
            bound = std::min(bound, link.perStream * (1 + link.swing * swingOf(i, ms)));
        if (link.rampMs > 0) {
            const double gained =
                std::max(0.0, age - 5.0 * double(link.rttMs)) / double(link.rampMs);
            bound = std::min(bound, link.capacity *
                                        std::min(1.0, link.plateau + (1 - link.plateau) * gained));
        }
        if (i == link.slowStream) {
            bound *= link.slowShare;
            if (link.stallAtMs >= 0 && ms >= link.stallAtMs)
                bound = 0;
        }
        wanted[i] = bound;
    }
    if (link.capacity <= 0)
        return wanted;
    // Shared fairly: the streams that want less than a share keep it, the
    // rest is split among the others.
    QVector<double> got(streams.size(), 0);
    double left = link.capacity;
    QVector<int> open;
    for (int i = 0; i < streams.size(); ++i)
        if (wanted.at(i) > 0)
            open.append(i);
    while (!open.isEmpty()) {
        const double share = left / open.size();
        QVector<int> still;
        for (int i : open) {
            if (wanted.at(i) <= share) {
                got[i] = wanted.at(i);
                left -= wanted.at(i);
            } else {
                still.append(i);
            }
        }
        if (still.size() == open.size()) {
            for (int i : still)
                got[i] = share;
            break;
        }
        open = still;
    }
    return got;
}

Outcome simulate(const Link &link, qint64 length, int forced = 0)
{
    SegmentPlanner planner(link.rttMs);
    if (forced > 0)
        planner.force(forced);
    QVector<SimStream> streams{{0, length, 0, 0, -1, true, true}};
    Outcome out;
    for (qint64 ms = 0; ms < 120000; ms += stepMs) {
        const QVector<double> r = rates(link, streams, ms);
        for (int i = 0; i < streams.size(); ++i) {
            SimStream &s = streams[i];
            if (!s.running)
                continue;
            if (!s.answered && ms - s.askedMs >= link.answerRtts * link.rttMs) {
                s.answered = true;
                SimStream &owner = streams[s.cutFrom];
                const qint64 boundary = std::max(s.next, owner.next);
                owner.end = std::min(owner.end, boundary);
                s.next = boundary;
                if (owner.next >= owner.end)
                    owner.running = false;
                if (s.next >= s.end)
                    s.running = false;
                continue;
            }
            const qint64 bytes = std::min(qint64(r.at(i) * stepMs / 1000), s.end - s.next);
            s.next += bytes;
            s.written += bytes;
            s.running = s.next < s.end;
        }
        int running = 0;
        for (const SimStream &s : streams)
            running += s.running;
        if (running >= mostStreams && out.allRunningMs < 0)
            out.allRunningMs = ms;
        if (running == 0) {
            out.doneMs = ms;
            return out;
        }
        if (ms % tickMs)
            continue;
        QVector<StreamView> views;
        for (int i = 0; i < streams.size(); ++i) {
            const SimStream &s = streams.at(i);
            bool cuttable = true;
            for (const SimStream &o : streams)
                cuttable = cuttable && !(o.running && !o.answered && o.cutFrom == i);
            views.append({s.next, s.end, s.written, s.running, s.answered, cuttable});
        }
        const PlanStep step = planner.next(ms, views);
        if (step.withdraw) {
            out.withdrawn = true;
            for (int i = 1; i < streams.size(); ++i)
                streams[i].running = false;
            // Gone at its share's end, the first stream cannot go on.
            out.gap = !streams[0].running;
            if (out.gap)
                return out;
            streams[0].end = length;
        }
        for (const Cut &cut : step.cuts) {
            streams.append({cut.from, cut.to, 0, ms, cut.stream, true, false});
            out.cutStreams.append(cut.stream);
            ++out.asked;
        }
    }
    return out;
}

Link filled()
{
    Link link;
    link.rttMs = 80;
    link.capacity = 6.0e6;
    return link;
}

Link capped()
{
    Link link;
    link.perStream = 2 * MiB;
    return link;
}

Link lossy()
{
    Link link;
    link.rttMs = 200;
    link.perStream = 125000;
    link.swing = 0.5;
    return link;
}

Link with(Link link, const std::function<void(Link &)> &change)
{
    change(link);
    return link;
}
} // namespace
Q_DECLARE_METATYPE(Link)

class TestSegmentPlanner : public QObject {
    Q_OBJECT

private slots:
    void plans_data();
    void plans();
    void forced();
};

void TestSegmentPlanner::plans_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("leastAsked");
    QTest::addColumn<int>("mostAsked");
    QTest::addColumn<bool>("withdrawn");
    QTest::addColumn<int>("cutFrom");      // a segment whose rest must have been taken; 0: none
    QTest::addColumn<qint64>("allByMs");   // all four streams running by then; -1: never
    QTest::addColumn<double>("timeShare"); // done within this share of one stream's time

    QTest::newRow("a link one stream fills: one tried, withdrawn at once")
        << filled() << 8 * MiB << 0 << 1 << true << 0 << qint64(-1) << 1.04;
    QTest::newRow("a link one stream fills, 32 MiB")
        << filled() << 32 * MiB << 0 << 1 << true << 0 << qint64(-1) << 1.02;
    // As on a far link with a router's queue: out of its start one stream
    // is at 70 % of the link, and fills it within 600 ms more.
    QTest::newRow("a link one stream fills, still gaining speed as the trial is asked")
        << with(filled(),
                [](Link &l) {
                    l.plateau = 0.7;
                    l.rampMs = 600;
                })
        << 32 * MiB << 0 << 1 << true << 0 << qint64(-1) << 1.03;
    // Far and lossy, a segment's answer slow to come: the first stream has
    // written its share before the trial can be judged, and it goes on.
    QTest::newRow("a trial judged once the first stream wrote its share: kept")
        << with(filled(),
                [](Link &l) {
                    l.rttMs = 200;
                    l.capacity = 2.5e6;
                    l.answerRtts = 12;
                })
        << 8 * MiB << 1 << 1 << false << 0 << qint64(-1) << 1.3;
    QTest::newRow("a capped connection: four streams early")
        << capped() << 8 * MiB << 3 << 5 << false << 0 << qint64(800) << 0.40;
    QTest::newRow("a capped far connection")
        << with(capped(), [](Link &l) { l.rttMs = 80; }) << 32 * MiB << 3 << 6 << false << 0
        << qint64(1500) << 0.37;
    QTest::newRow("a lossy link: each stream held by the loss")
        << lossy() << 8 * MiB << 3 << 6 << false << 0 << qint64(3000) << 0.35;
    QTest::newRow("a stream that stalls mid-way: its rest taken over")
        << with(capped(),
                [](Link &l) {
                    l.slowStream = 2;
                    l.stallAtMs = 900;
                })
        << 16 * MiB << 4 << 8 << false << 2 << qint64(800) << 0.40;
    QTest::newRow("a slow stream: split as the others end") << with(capped(), [](Link &l) {
        l.slowStream = 1;
        l.slowShare = 0.2;
    }) << 16 * MiB << 4 << 8 << false << 1 << qint64(800) << 0.45;
    QTest::newRow("a fast near link: the rest comes before a stream could start")
        << with(filled(),
                [](Link &l) {
                    l.rttMs = 1;
                    l.capacity = 400.0 * MiB;
                })
        << 64 * MiB << 0 << 0 << false << 0 << qint64(-1) << 1.0;
    QTest::newRow("a capped connection, a small rest: none")
        << with(capped(), [](Link &l) { l.perStream = 8 * MiB; }) << 4 * MiB << 0 << 0 << false << 0
        << qint64(-1) << 1.0;
}

void TestSegmentPlanner::plans()
{
    QFETCH(Link, link);
    QFETCH(qint64, length);
    QFETCH(int, leastAsked);
    QFETCH(int, mostAsked);
    QFETCH(bool, withdrawn);
    QFETCH(int, cutFrom);
    QFETCH(qint64, allByMs);
    QFETCH(double, timeShare);

    const Outcome out = simulate(link, length);
    const Outcome alone = simulate(link, length, 1);
    QVERIFY2(!out.gap, "withdrawn with no stream to take the rest");
    QVERIFY(out.doneMs > 0);
    QStringList cuts;
    for (int stream : out.cutStreams)
        cuts << QString::number(stream);
    const QString seen = QStringLiteral("asked %1, cut from %2, all running at %3 ms, done at %4 "
                                        "ms, alone %5 ms")
                             .arg(out.asked)
                             .arg(cuts.join(QLatin1Char(' ')))
                             .arg(out.allRunningMs)
                             .arg(out.doneMs)
                             .arg(alone.doneMs);
    QVERIFY2(out.asked >= leastAsked && out.asked <= mostAsked, qPrintable(seen));
    QCOMPARE(out.withdrawn, withdrawn);
    if (cutFrom > 0)
        QVERIFY2(out.cutStreams.contains(cutFrom), qPrintable(seen));
    if (allByMs < 0)
        QVERIFY2(out.allRunningMs < 0, qPrintable(seen));
    else
        QVERIFY2(out.allRunningMs >= 0 && out.allRunningMs <= allByMs, qPrintable(seen));
    QVERIFY2(double(out.doneMs) <= timeShare * double(alone.doneMs), qPrintable(seen));
}

void TestSegmentPlanner::forced()
{
    // Forced, the streams come at once and stay, whatever the link does.
    const Outcome out = simulate(filled(), 8 * MiB, mostStreams);
    QCOMPARE(out.asked, mostStreams - 1);
    QVERIFY(!out.withdrawn);
    QCOMPARE(out.cutStreams, QVector<int>(mostStreams - 1, 0));
    QVERIFY(out.allRunningMs >= 0 && out.allRunningMs <= 3 * filled().rttMs + tickMs);
}

QTEST_GUILESS_MAIN(TestSegmentPlanner)
#include "tst_segmentplanner.moc"
