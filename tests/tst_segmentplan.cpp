// When a PDF is fetched in ranges, which ranges, and the proof that the
// pieces make the whole file.
#include "logic/segmentplan.h"

#include <QtTest>

Q_DECLARE_METATYPE(FirstAnswer)
Q_DECLARE_METATYPE(QVector<RateWindow>)
Q_DECLARE_METATYPE(QVector<Span>)

namespace {
constexpr qint64 MiB = 1024 * 1024;

FirstAnswer rangeable()
{
    FirstAnswer answer;
    answer.status = 200;
    answer.length = 8 * MiB;
    answer.acceptRanges = "bytes";
    answer.etag = "\"5f3a-8m\"";
    answer.lastModified = "Tue, 15 Dec 2026 10:00:00 GMT";
    return answer;
}

FirstAnswer with(FirstAnswer answer, const std::function<void(FirstAnswer &)> &change)
{
    change(answer);
    return answer;
}

QVector<RateWindow> windows(std::initializer_list<std::pair<int, double>> steps)
{
    QVector<RateWindow> out;
    for (const auto &[streams, mibPerSecond] : steps)
        out.append({streams, mibPerSecond * MiB});
    return out;
}

struct Written {
    qint64 from;
    qint64 length;
};
} // namespace
Q_DECLARE_METATYPE(QVector<Written>)

class TestSegmentPlan : public QObject {
    Q_OBJECT

private slots:
    void validator_data();
    void validator();
    void askedRange_data();
    void askedRange();
    void version_data();
    void version();
    void overlap_data();
    void overlap();
    void adding_data();
    void adding();
    void splitting_data();
    void splitting();
    void coverage_data();
    void coverage();
    void coverageForgets();
};

void TestSegmentPlan::validator_data()
{
    QTest::addColumn<FirstAnswer>("answer");
    QTest::addColumn<QByteArray>("validator"); // empty: one stream only

    QTest::newRow("an ETag") << rangeable() << QByteArray("\"5f3a-8m\"");
    QTest::newRow("the date without an ETag")
        << with(rangeable(), [](FirstAnswer &a) { a.etag.clear(); })
        << QByteArray("Tue, 15 Dec 2026 10:00:00 GMT");
    QTest::newRow("a weak ETag: the date")
        << with(rangeable(), [](FirstAnswer &a) { a.etag = "W/\"5f3a\""; })
        << QByteArray("Tue, 15 Dec 2026 10:00:00 GMT");
    QTest::newRow("neither") << with(rangeable(), [](FirstAnswer &a) {
        a.etag.clear();
        a.lastModified.clear();
    }) << QByteArray();
    QTest::newRow("exactly the smallest length")
        << with(rangeable(), [](FirstAnswer &a) { a.length = segmentedMinimumLength; })
        << QByteArray("\"5f3a-8m\"");
    QTest::newRow("a byte shorter")
        << with(rangeable(), [](FirstAnswer &a) { a.length = segmentedMinimumLength - 1; })
        << QByteArray();
    QTest::newRow("no length stated")
        << with(rangeable(), [](FirstAnswer &a) { a.length = -1; }) << QByteArray();
    QTest::newRow("no Accept-Ranges")
        << with(rangeable(), [](FirstAnswer &a) { a.acceptRanges.clear(); }) << QByteArray();
    QTest::newRow("Accept-Ranges: none")
        << with(rangeable(), [](FirstAnswer &a) { a.acceptRanges = "none"; }) << QByteArray();
    QTest::newRow("Accept-Ranges in capitals")
        << with(rangeable(), [](FirstAnswer &a) { a.acceptRanges = "Bytes"; })
        << QByteArray("\"5f3a-8m\"");
    QTest::newRow("gzip") << with(rangeable(), [](FirstAnswer &a) { a.contentEncoding = "gzip"; })
                          << QByteArray();
    QTest::newRow("identity named")
        << with(rangeable(), [](FirstAnswer &a) { a.contentEncoding = "identity"; })
        << QByteArray("\"5f3a-8m\"");
    QTest::newRow("203") << with(rangeable(), [](FirstAnswer &a) { a.status = 203; })
                         << QByteArray();
    QTest::newRow("206") << with(rangeable(), [](FirstAnswer &a) { a.status = 206; })
                         << QByteArray();
}

void TestSegmentPlan::validator()
{
    QFETCH(FirstAnswer, answer);
    QFETCH(QByteArray, validator);
    QCOMPARE(rangeValidator(answer), validator);
}

void TestSegmentPlan::askedRange_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<bool>("accepted");

    // Asked: bytes 4194304..8388607 of 8388608.
    QTest::newRow("as asked") << 206 << QByteArray() << QByteArray("bytes 4194304-8388607/8388608")
                              << true;
    QTest::newRow("identity named")
        << 206 << QByteArray("identity") << QByteArray("bytes 4194304-8388607/8388608") << true;
    QTest::newRow("200, the whole file")
        << 200 << QByteArray() << QByteArray("bytes 4194304-8388607/8388608") << false;
    QTest::newRow("416") << 416 << QByteArray() << QByteArray("bytes */8388608") << false;
    QTest::newRow("gzip") << 206 << QByteArray("gzip")
                          << QByteArray("bytes 4194304-8388607/8388608") << false;
    QTest::newRow("no Content-Range") << 206 << QByteArray() << QByteArray() << false;
    QTest::newRow("another start")
        << 206 << QByteArray() << QByteArray("bytes 4194305-8388607/8388608") << false;
    QTest::newRow("a shorter range")
        << 206 << QByteArray() << QByteArray("bytes 4194304-8388606/8388608") << false;
    QTest::newRow("another total")
        << 206 << QByteArray() << QByteArray("bytes 4194304-8388607/8388609") << false;
    QTest::newRow("an unknown total")
        << 206 << QByteArray() << QByteArray("bytes 4194304-8388607/*") << false;
    QTest::newRow("another unit") << 206 << QByteArray()
                                  << QByteArray("items 4194304-8388607/8388608") << false;
    QTest::newRow("a sign") << 206 << QByteArray() << QByteArray("bytes +4194304-8388607/8388608")
                            << false;
    QTest::newRow("spaces around")
        << 206 << QByteArray() << QByteArray("  bytes 4194304-8388607/8388608 ") << true;
}

void TestSegmentPlan::askedRange()
{
    QFETCH(int, status);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, contentRange);
    QFETCH(bool, accepted);
    QCOMPARE(rangeHeader(4 * MiB, 8 * MiB), QByteArray("bytes=4194304-8388607"));
    QCOMPARE(isAskedRange(status, encoding, contentRange, 4 * MiB, 8 * MiB, 8 * MiB), accepted);
}

void TestSegmentPlan::version_data()
{
    // A range is of the first answer's version only when it names the same.
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("lastModified");
    QTest::addColumn<QByteArray>("version");
    const QByteArray date = "Tue, 15 Dec 2026 10:00:00 GMT";
    QTest::newRow("an ETag before the date")
        << QByteArray("\"v1\"") << date << QByteArray("\"v1\"");
    QTest::newRow("a weak ETag: the date") << QByteArray("W/\"v1\"") << date << date;
    QTest::newRow("the date alone") << QByteArray() << date << date;
    QTest::newRow("spaces around")
        << QByteArray(" \"v1\" ") << QByteArray() << QByteArray("\"v1\"");
    QTest::newRow("neither: no version") << QByteArray() << QByteArray() << QByteArray();
}

void TestSegmentPlan::version()
{
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, lastModified);
    QFETCH(QByteArray, version);
    QCOMPARE(versionOf(etag, lastModified), version);
}

void TestSegmentPlan::overlap_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qint64>("askedFrom");
    QTest::addColumn<qint64>("askedTo");
    QTest::newRow("in the middle: wider at both ends")
        << 4 * MiB << 6 * MiB << 4 * MiB - rangeOverlap << 6 * MiB + rangeOverlap;
    QTest::newRow("to the end: nothing past it")
        << 4 * MiB << 8 * MiB << 4 * MiB - rangeOverlap << 8 * MiB;
    QTest::newRow("near the start: nothing before it")
        << qint64(1000) << 2 * MiB << qint64(0) << 2 * MiB + rangeOverlap;
}

void TestSegmentPlan::overlap()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(qint64, askedFrom);
    QFETCH(qint64, askedTo);
    const Asked asked = withOverlap(from, to, 8 * MiB);
    QCOMPARE(asked.from, askedFrom);
    QCOMPARE(asked.to, askedTo);
}

void TestSegmentPlan::adding_data()
{
    QTest::addColumn<QVector<RateWindow>>("windows");
    QTest::addColumn<qint64>("left");
    QTest::addColumn<int>("added");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("withdraw");

    QTest::newRow("nothing measured") << QVector<RateWindow>() << 8 * MiB << 0 << false << false;
    QTest::newRow("one window: once more") << windows({{1, 2}}) << 8 * MiB << 0 << false << false;
    QTest::newRow("still rising: once more")
        << windows({{1, 1}, {1, 2}}) << 8 * MiB << 0 << false << false;
    QTest::newRow("steady, seconds left: one to try")
        << windows({{1, 2}, {1, 2.2}}) << 8 * MiB << 1 << false << false;
    QTest::newRow("the rest within a second")
        << windows({{1, 500}}) << 200 * MiB << 0 << true << false;
    QTest::newRow("steady, just over a second left")
        << windows({{1, 2}, {1, 2}}) << 2 * MiB + 1 << 1 << false << false;
    QTest::newRow("nothing came yet") << windows({{1, 0}}) << 8 * MiB << 0 << false << false;
    QTest::newRow("swinging: once more") << windows({{1, 2}, {1, 1}, {1, 2.5}, {1, 1.2}, {1, 2.4}})
                                         << 32 * MiB << 0 << false << false;
    QTest::newRow("swinging for six windows: still once more")
        << windows({{1, 2}, {1, 1}, {1, 2.5}, {1, 1.2}, {1, 2.4}, {1, 1.1}}) << 32 * MiB << 0
        << false << false;
    QTest::newRow("the segment's first window: once more")
        << windows({{1, 2}, {1, 2}, {2, 4}}) << 8 * MiB << 0 << false << false;
    QTest::newRow("the second doubled it: two more")
        << windows({{1, 2}, {1, 2}, {2, 3.8}, {2, 4}}) << 16 * MiB << 2 << false << false;
    QTest::newRow("the second brought most of a stream: two more")
        << windows({{1, 2}, {1, 2}, {2, 3.5}, {2, 3.5}}) << 16 * MiB << 2 << false << false;
    QTest::newRow("the second brought a fifth: one more")
        << windows({{1, 2}, {1, 2}, {2, 2.4}, {2, 2.4}}) << 8 * MiB << 1 << false << false;
    QTest::newRow("the second brought a tenth: no more")
        << windows({{1, 2}, {1, 2}, {2, 2.2}, {2, 2.2}}) << 8 * MiB << 0 << true << true;
    QTest::newRow("the second lowered it: no more")
        << windows({{1, 5}, {1, 5}, {2, 4.5}, {2, 4.5}}) << 32 * MiB << 0 << true << true;
    QTest::newRow("the third brought a fifth: the fourth")
        << windows({{1, 2}, {1, 2}, {2, 2.5}, {2, 2.5}, {3, 3.0}, {3, 3.0}}) << 8 * MiB << 1
        << false << false;
    QTest::newRow("three gained a stream's worth: one more, not three")
        << windows({{1, 2}, {1, 2}, {2, 2.5}, {2, 2.5}, {3, 3.8}, {3, 3.8}}) << 32 * MiB << 1
        << false << false;
    QTest::newRow("four running: no more, whatever they brought")
        << windows({{1, 2}, {1, 2}, {2, 4}, {2, 4}, {4, 7.9}}) << 32 * MiB << 0 << true << false;
    QTest::newRow("the third brought nothing: no more, the second kept")
        << windows({{1, 2}, {1, 2}, {2, 2.5}, {2, 2.5}, {3, 2.6}, {3, 2.6}}) << 32 * MiB << 0
        << true << false;
    QTest::newRow("the rest now comes within a second")
        << windows({{1, 2}, {1, 2}, {2, 4}, {2, 4}}) << 3 * MiB << 0 << true << false;
}

void TestSegmentPlan::adding()
{
    QFETCH(QVector<RateWindow>, windows);
    QFETCH(qint64, left);
    QFETCH(int, added);
    QFETCH(bool, stop);
    QFETCH(bool, withdraw);
    const PlanStep step = nextStep(windows, left);
    QCOMPARE(step.add, added);
    QCOMPARE(step.stop, stop);
    QCOMPARE(step.withdraw, withdraw);
    // However it goes, never more streams than the most.
    if (!windows.isEmpty())
        QVERIFY(windows.last().streams + step.add <= mostStreams);
}

void TestSegmentPlan::splitting_data()
{
    QTest::addColumn<QVector<Span>>("spans");
    QTest::addColumn<int>("which");
    QTest::addColumn<qint64>("at");

    QTest::newRow("the first stream alone: its middle")
        << QVector<Span>{{MiB, 8 * MiB, true}} << 0 << qint64(4.5 * MiB);
    QTest::newRow("the middle, down to 64 KiB")
        << QVector<Span>{{1000, 8 * MiB, true}} << 0 << qint64(4 * MiB);
    QTest::newRow("the largest of three") << QVector<Span>{{2 * MiB, 4 * MiB, true},
                                                           {4 * MiB, 9 * MiB, true},
                                                           {9 * MiB, 12 * MiB, true}}
                                          << 1 << qint64(6.5 * MiB);
    QTest::newRow("the largest waits for its segment's answer: the next")
        << QVector<Span>{{2 * MiB, 4 * MiB, true}, {4 * MiB, 9 * MiB, false}} << 0
        << qint64(3 * MiB);
    QTest::newRow("too small to cut")
        << QVector<Span>{{0, 2 * smallestSegment - 1, true}} << -1 << qint64(-1);
    QTest::newRow("just large enough")
        << QVector<Span>{{0, 2 * smallestSegment, true}} << 0 << smallestSegment;
    QTest::newRow("nothing left") << QVector<Span>{{8 * MiB, 8 * MiB, true}} << -1 << qint64(-1);
    QTest::newRow("no span") << QVector<Span>() << -1 << qint64(-1);
    QTest::newRow("an unaligned small span keeps its middle")
        << QVector<Span>{{100, 100 + 2 * smallestSegment + 2, true}} << 0
        << qint64(100 + smallestSegment + 1);
}

void TestSegmentPlan::splitting()
{
    QFETCH(QVector<Span>, spans);
    QFETCH(int, which);
    QFETCH(qint64, at);
    int chosen = -2;
    QCOMPARE(splitLargest(spans, &chosen), at);
    QCOMPARE(chosen, which);
    if (which >= 0) {
        // Both halves worth a stream.
        QVERIFY(at - spans.at(which).from >= smallestSegment);
        QVERIFY(spans.at(which).to - at >= smallestSegment);
    }
}

void TestSegmentPlan::coverage_data()
{
    QTest::addColumn<QVector<Written>>("writes");
    QTest::addColumn<qint64>("covered");
    QTest::addColumn<bool>("whole"); // of 100 bytes
    QTest::addColumn<bool>("overlapped");

    QTest::newRow("in order") << QVector<Written>{{0, 40}, {40, 60}} << qint64(100) << true
                              << false;
    QTest::newRow("in pieces, out of order")
        << QVector<Written>{{75, 25}, {0, 25}, {50, 25}, {25, 25}} << qint64(100) << true << false;
    QTest::newRow("a gap") << QVector<Written>{{0, 40}, {41, 59}} << qint64(99) << false << false;
    QTest::newRow("the last byte missing")
        << QVector<Written>{{0, 50}, {50, 49}} << qint64(99) << false << false;
    QTest::newRow("the first byte missing")
        << QVector<Written>{{1, 99}} << qint64(99) << false << false;
    QTest::newRow("one byte twice")
        << QVector<Written>{{0, 51}, {50, 50}} << qint64(100) << false << true;
    QTest::newRow("a piece inside another")
        << QVector<Written>{{0, 100}, {10, 5}} << qint64(100) << false << true;
    QTest::newRow("a piece over two")
        << QVector<Written>{{0, 10}, {20, 80}, {5, 20}} << qint64(100) << false << true;
    QTest::newRow("beyond the end")
        << QVector<Written>{{0, 100}, {100, 1}} << qint64(101) << false << false;
    QTest::newRow("empty pieces") << QVector<Written>{{0, 0}, {0, 100}, {50, 0}} << qint64(100)
                                  << true << false;
}

void TestSegmentPlan::coverage()
{
    QFETCH(QVector<Written>, writes);
    QFETCH(qint64, covered);
    QFETCH(bool, whole);
    QFETCH(bool, overlapped);
    ByteCoverage coverage;
    bool clean = true;
    for (const Written &w : writes)
        clean = coverage.add(w.from, w.length) && clean;
    QCOMPARE(coverage.covered(), covered);
    QCOMPARE(coverage.isWhole(100), whole);
    QCOMPARE(coverage.overlapped(), overlapped);
    QCOMPARE(clean, !overlapped);
    // A neighbour's overlap is compared only once all of it is there.
    for (const auto &[from, to] : {std::pair<qint64, qint64>{0, 100}, {10, 20}, {45, 55}}) {
        bool every = true;
        for (qint64 at = from; at < to; ++at)
            every = every && coverage.covers(at, at + 1);
        QCOMPARE(coverage.covers(from, to), every);
    }
}

void TestSegmentPlan::coverageForgets()
{
    // The first stream takes over from its place: what segments wrote above it is written again.
    ByteCoverage coverage;
    QVERIFY(coverage.add(0, 30));
    QVERIFY(coverage.add(50, 30));
    QVERIFY(coverage.add(90, 10));
    coverage.forgetFrom(30);
    QCOMPARE(coverage.covered(), qint64(30));
    QVERIFY(coverage.add(30, 70));
    QVERIFY(coverage.isWhole(100));
    coverage.forgetFrom(60);
    QCOMPARE(coverage.covered(), qint64(60));
    QVERIFY(!coverage.isWhole(100));
}

QTEST_GUILESS_MAIN(TestSegmentPlan)
#include "tst_segmentplan.moc"
