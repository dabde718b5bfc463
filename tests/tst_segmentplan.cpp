// Whether a PDF may be fetched in ranges, how each is asked and proven, and
// the proof that the pieces make the whole file.
#include "logic/segmentplan.h"

#include <QtTest>

// Table-driven checks of the pure rules behind a ranged download, run without a network or a file.
// A first answer yields the validator that allows ranges, or an empty one that keeps the transfer
// to a single stream. Later answers are held against the exact range asked and against the version
// named. Pieces are asked a little wider than their share, and a ByteCoverage records what was
// written, so that a missing byte, a repeated one or one past the end keeps the file from counting
// as whole. Offsets run half-open, from included and to excluded, except inside the HTTP headers.
Q_DECLARE_METATYPE(FirstAnswer)

namespace {
constexpr qint64 MiB = 1024 * 1024;

// The baseline that passes each condition; the rows below change it, mostly in one field, so a
// refusal can be put down to that field. The quotes are part of the ETag and must come back
// unchanged in the validator.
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

// Takes the answer by value, so a change stays within its own row.
FirstAnswer with(FirstAnswer answer, const std::function<void(FirstAnswer &)> &change)
{
    change(answer);
    return answer;
}

// One write, covering from up to but not including from + length.
struct Written {
    qint64 from;
    qint64 length;
};
} // namespace
// Declared outside the unnamed namespace because the macro specialises a Qt template, which has to
// be done at global scope; the test columns need it to carry the vector.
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
    // If-Range calls for a strong validator, so a weak tag is passed over, not fatal, as long as a
    // date is there.
    QTest::newRow("a weak ETag: the date")
        << with(rangeable(), [](FirstAnswer &a) { a.etag = "W/\"5f3a\""; })
        << QByteArray("Tue, 15 Dec 2026 10:00:00 GMT");
    QTest::newRow("neither") << with(rangeable(), [](FirstAnswer &a) {
        a.etag.clear();
        a.lastModified.clear();
    }) << QByteArray();
    // The bound is inclusive: this length still goes in ranges, and the next row, one byte less,
    // does not.
    QTest::newRow("exactly the smallest length")
        << with(rangeable(), [](FirstAnswer &a) { a.length = segmentedMinimumLength; })
        << QByteArray("\"5f3a-8m\"");
    QTest::newRow("a byte shorter")
        << with(rangeable(), [](FirstAnswer &a) { a.length = segmentedMinimumLength - 1; })
        << QByteArray();
    // -1 stands for an unstated length; without a total there is nothing to cut into shares.
    QTest::newRow("no length stated")
        << with(rangeable(), [](FirstAnswer &a) { a.length = -1; }) << QByteArray();
    QTest::newRow("no Accept-Ranges")
        << with(rangeable(), [](FirstAnswer &a) { a.acceptRanges.clear(); }) << QByteArray();
    QTest::newRow("Accept-Ranges: none")
        << with(rangeable(), [](FirstAnswer &a) { a.acceptRanges = "none"; }) << QByteArray();
    QTest::newRow("Accept-Ranges in capitals")
        << with(rangeable(), [](FirstAnswer &a) { a.acceptRanges = "Bytes"; })
        << QByteArray("\"5f3a-8m\"");
    // Under a content coding, range offsets count bytes of the coded form, not of the PDF itself.
    QTest::newRow("gzip") << with(rangeable(), [](FirstAnswer &a) { a.contentEncoding = "gzip"; })
                          << QByteArray();
    QTest::newRow("identity named")
        << with(rangeable(), [](FirstAnswer &a) { a.contentEncoding = "identity"; })
        << QByteArray("\"5f3a-8m\"");
    QTest::newRow("203") << with(rangeable(), [](FirstAnswer &a) { a.status = 203; })
                         << QByteArray();
    // Only 200 will do for the first answer: a 206 is already just a part, though it is a success
    // too.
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
    // The Content-Range matches here, so the refusal rests on the status alone.
    QTest::newRow("200, the whole file")
        << 200 << QByteArray() << QByteArray("bytes 4194304-8388607/8388608") << false;
    QTest::newRow("416") << 416 << QByteArray() << QByteArray("bytes */8388608") << false;
    QTest::newRow("gzip") << 206 << QByteArray("gzip")
                          << QByteArray("bytes 4194304-8388607/8388608") << false;
    QTest::newRow("no Content-Range") << 206 << QByteArray() << QByteArray() << false;
    QTest::newRow("another start")
        << 206 << QByteArray() << QByteArray("bytes 4194305-8388607/8388608") << false;
    // Ends at 8388606, one byte before the end asked; a partial match is not accepted.
    QTest::newRow("a shorter range")
        << 206 << QByteArray() << QByteArray("bytes 4194304-8388606/8388608") << false;
    QTest::newRow("another total")
        << 206 << QByteArray() << QByteArray("bytes 4194304-8388607/8388609") << false;
    // Start and end are right, yet a total of * cannot show that the range comes from a file of
    // the same length.
    QTest::newRow("an unknown total")
        << 206 << QByteArray() << QByteArray("bytes 4194304-8388607/*") << false;
    QTest::newRow("another unit") << 206 << QByteArray()
                                  << QByteArray("items 4194304-8388607/8388608") << false;
    // A plain number conversion such as QByteArray::toLongLong would take the plus sign, so digits
    // have to be checked for.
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
    // The end passed in is exclusive and the header's is inclusive: 8 MiB is 8388608, so the last
    // byte asked is 8388607.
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
    // An empty result means that no version is named, not that two such answers agree.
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
    // Asked for 4 to 6 MiB of an 8 MiB file, both ends have room and move outwards by
    // rangeOverlap.
    QTest::newRow("in the middle: wider at both ends")
        << 4 * MiB << 6 * MiB << 4 * MiB - rangeOverlap << 6 * MiB + rangeOverlap;
    QTest::newRow("to the end: nothing past it")
        << 4 * MiB << 8 * MiB << 4 * MiB - rangeOverlap << 8 * MiB;
    // 1000 less the overlap would be negative, so the start stops at 0. The qint64 casts are
    // needed because a row's values must have exactly the column's type.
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
    // Byte 40 is missing: 40 + 59 gives 99.
    QTest::newRow("a gap") << QVector<Written>{{0, 40}, {41, 59}} << qint64(99) << false << false;
    QTest::newRow("the last byte missing")
        << QVector<Written>{{0, 50}, {50, 49}} << qint64(99) << false << false;
    QTest::newRow("the first byte missing")
        << QVector<Written>{{1, 99}} << qint64(99) << false << false;
    // Byte 50 is written twice. The lengths add up to 101 but covered counts distinct bytes, 100;
    // the file is still not whole, since an overlap rules that out.
    QTest::newRow("one byte twice")
        << QVector<Written>{{0, 51}, {50, 50}} << qint64(100) << false << true;
    QTest::newRow("a piece inside another")
        << QVector<Written>{{0, 100}, {10, 5}} << qint64(100) << false << true;
    // 5..25 runs into both 0..10 and 20..100 and closes the gap between them, so all 100 bytes are
    // covered, but with an overlap.
    QTest::newRow("a piece over two")
        << QVector<Written>{{0, 10}, {20, 80}, {5, 20}} << qint64(100) << false << true;
    // Byte 100 lies past a 100-byte file. It is no overlap, so add accepts it, and only isWhole
    // tells.
    QTest::newRow("beyond the end")
        << QVector<Written>{{0, 100}, {100, 1}} << qint64(101) << false << false;
    // An empty piece changes nothing, even at 50 where bytes are already written: it is not an
    // overlap.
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
    // add stands before && so that it runs for each write; the other way round, the first overlap
    // would short-circuit and leave later pieces unrecorded.
    for (const Written &w : writes)
        clean = coverage.add(w.from, w.length) && clean;
    QCOMPARE(coverage.covered(), covered);
    QCOMPARE(coverage.isWhole(100), whole);
    QCOMPARE(coverage.overlapped(), overlapped);
    QCOMPARE(clean, !overlapped);
    // A neighbour's overlap is compared only once all of it is there.
    for (const auto &[from, to] : {std::pair<qint64, qint64>{0, 100}, {10, 20}, {45, 55}}) {
        // Asks byte by byte and expects the same answer for the range as a whole, also where it
        // spans several pieces. With byte 40 missing, 0..100 must fail while 45..55 still holds.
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
    // Drops 50..80 and 90..100 entirely. Were they kept, adding 30..100 next would count as an
    // overlap and the file could not become whole.
    coverage.forgetFrom(30);
    QCOMPARE(coverage.covered(), qint64(30));
    QVERIFY(coverage.add(30, 70));
    QVERIFY(coverage.isWhole(100));
    // Now the cut falls inside a written piece: its part below 60 has to stay, leaving 60 bytes.
    coverage.forgetFrom(60);
    QCOMPARE(coverage.covered(), qint64(60));
    QVERIFY(!coverage.isWhole(100));
}

QTEST_GUILESS_MAIN(TestSegmentPlan)
#include "tst_segmentplan.moc"
