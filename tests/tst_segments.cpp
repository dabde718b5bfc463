// A large PDF fetched in ranges as well, from a local mirror that caps each
// connection: the file saved whole and byte for byte, or the transfer
// failing as not whole, whatever the mirror answers to the ranges.
#include "engine/downloadengine.h"
#include "engine/pdftransfer.h"
#include "engine/segmentedfetch.h"
#include "failureprint.h"
#include "logic/segmentplan.h"
#include "logic/segmentplanner.h"
#include "mirrorsession.h"
#include "processprobe.h"
#include "testpaper.h"
#include "tracecapture.h"
#include "transferend.h"

#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

Q_DECLARE_METATYPE(PdfTransfer::End)

namespace {
using Fault = MirrorRoute::RangeFault;
constexpr qint64 MiB = 1024 * 1024;
// One connection takes 1.5 s for the large PDF: long enough for segments
// to pay, short enough for a test.
constexpr qint64 perConnection = 4 * MiB;

// A PDF whose every offset holds its own bytes, so that a piece written at
// another place, twice or not at all shows.
QByteArray distinctPdf(qint64 size)
{
    QByteArray body(int(size), Qt::Uninitialized);
    QRandomGenerator random(42);
    random.fillRange(reinterpret_cast<quint32 *>(body.data()), int(size / 4));
    const QByteArray head = "%PDF-1.7\n";
    const QByteArray end = "\nstartxref\n9\n%%EOF\n";
    body.replace(0, head.size(), head);
    body.replace(body.size() - end.size(), end.size(), end);
    return body;
}

const QByteArray &large()
{
    static const QByteArray body = distinctPdf(6 * MiB);
    return body;
}

MirrorRoute ranged(const QByteArray &body = large())
{
    MirrorRoute route = MirrorRoute::body(body);
    route.acceptRanges = true;
    route.etag = "\"6m-1\"";
    route.bytesPerSecond = perConnection;
    return route;
}

MirrorRoute with(MirrorRoute route, const std::function<void(MirrorRoute &)> &change)
{
    change(route);
    return route;
}

MirrorRoute faulty(Fault fault, int from = 0, int count = -1, const QByteArray &body = large())
{
    return with(ranged(body), [&](MirrorRoute &r) {
        r.rangeFault = fault;
        r.rangeFaultFrom = from;
        r.rangeFaultCount = count;
    });
}

// Whether segments pay is a matter of rates, which a build instrumented by
// the sanitizers or the Windows build under Wine, several times slower,
// does not keep: there only the rows that the plan is forced for run.
bool ratesHold()
{
#ifdef Q_OS_WIN
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        return false;
#endif
    return ProcessProbe::memoryIsMeaningful;
}
constexpr const char *slowBuild = "rates do not hold in an instrumented build or under Wine";

// Every answer that may come in ranges gets all its streams at once, while
// it lives: what the rows about the mirror's answers check needs no rates.
struct ForcedPlan {
    explicit ForcedPlan(bool on) { SegmentedFetch::forceStreams(on ? mostStreams : 0); }
    ~ForcedPlan() { SegmentedFetch::forceStreams(0); }
    ForcedPlan(const ForcedPlan &) = delete;
    ForcedPlan &operator=(const ForcedPlan &) = delete;
};

// The ranges asked, as "a-b".
QStringList askedRanges(const TestMirror &mirror)
{
    QStringList ranges;
    for (const MirrorRequest &request : mirror.rangeRequests(pdfPath))
        ranges << QString::fromLatin1(request.header("Range").mid(6));
    return ranges;
}
} // namespace

class TestSegments : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void answers_data();
    void answers();
    void cancelledInRanges();
    void movedToItsPathInRanges_data();
    void movedToItsPathInRanges();
};

void TestSegments::initTestCase()
{
    QVERIFY(TestMirror::trustTestAuthority());
}

void TestSegments::answers_data()
{
    QTest::addColumn<MirrorRoute>("pdf");
    // Whether the rates decide (the row skips where they do not hold), or
    // every stream is asked at once.
    QTest::addColumn<bool>("byRates");
    // "none", "some" (at least one asked), "three" (at least three segments)
    QTest::addColumn<QString>("ranges");
    // "saved", "failed", or "either" where the timing decides, never a gap.
    QTest::addColumn<QString>("outcome");

    QTest::newRow("in ranges") << ranged() << false << "some"
                               << "saved";
    QTest::newRow("in four streams, the mirror capping each connection")
        << ranged(distinctPdf(16 * MiB)) << true << "three"
        << "saved";
    QTest::newRow("in ranges, Last-Modified alone")
        << with(ranged(),
                [](MirrorRoute &r) {
                    r.etag.clear();
                    r.lastModified = "Tue, 15 Dec 2026 10:00:00 GMT";
                })
        << false << "some"
        << "saved";
    QTest::newRow("no validator: one stream")
        << with(ranged(), [](MirrorRoute &r) { r.etag.clear(); }) << false << "none"
        << "saved";
    QTest::newRow("no Accept-Ranges: one stream")
        << with(ranged(), [](MirrorRoute &r) { r.acceptRanges = false; }) << false << "none"
        << "saved";
    QTest::newRow("after 103 Early Hints every time: one stream, read past them")
        << with(ranged(), [](MirrorRoute &r) { r.interimHead = "103 Early Hints"; }) << false
        << "none"
        << "saved";
    QTest::newRow("a small PDF: one stream")
        << ranged(distinctPdf(segmentedMinimumLength - 1)) << false << "none"
        << "saved";
    QTest::newRow("a fast mirror: one stream")
        << with(ranged(), [](MirrorRoute &r) { r.bytesPerSecond = 0; }) << true << "none"
        << "saved";
    QTest::newRow("the range ignored, 200") << faulty(Fault::IgnoresRange) << false << "some"
                                            << "saved";
    QTest::newRow("another Content-Range") << faulty(Fault::WrongContentRange) << false << "some"
                                           << "saved";
    QTest::newRow("another total") << faulty(Fault::OtherTotal) << false << "some"
                                   << "saved";
    QTest::newRow("a range in gzip") << faulty(Fault::Encoded) << false << "some"
                                     << "saved";
    QTest::newRow("the file changed: If-Range gives 200")
        << faulty(Fault::ChangedVersion) << false << "some"
        << "saved";
    // The first segment proven and written, a later one refused: the first
    // stream takes over what the segments wrote.
    QTest::newRow("the range ignored after a proven segment")
        << faulty(Fault::IgnoresRange, 1, -1, distinctPdf(16 * MiB)) << false << "some"
        << "saved";
    QTest::newRow("the file changed after a proven segment")
        << faulty(Fault::ChangedVersion, 1, -1, distinctPdf(16 * MiB)) << false << "some"
        << "saved";
    QTest::newRow("a segment cut short once: its rest asked again")
        << faulty(Fault::CutShort, 0, 1) << false << "some"
        << "saved";
    QTest::newRow("every segment cut short") << faulty(Fault::CutShort) << false << "some"
                                             << "either";
    // No part waits on the slowest stream.
    QTest::newRow("a segment that stalls halfway: its rest taken over")
        << faulty(Fault::Stalls, 0, 1, distinctPdf(16 * MiB)) << false << "three"
        << "saved";
    QTest::newRow("a segment at a tenth of the rate: its rest taken over")
        << faulty(Fault::Slow, 0, 1, distinctPdf(16 * MiB)) << false << "three"
        << "saved";
    // The first stream reaches its share's end while later segments have not
    // answered: it goes on over their shares, nothing left unwritten.
    QTest::newRow("segments answered after the first stream reached them")
        << faulty(Fault::Late, 1) << false << "three"
        << "saved";
    // Ranges that lie: each must end in the first answer's file, or in none.
    QTest::newRow("another version's bytes, named \"v2\"")
        << faulty(Fault::OtherVersion) << false << "some"
        << "saved";
    QTest::newRow("another version's bytes under the first answer's ETag")
        << faulty(Fault::ChangedKeepingTag) << false << "some"
        << "saved";
    QTest::newRow("the bytes of 64 KiB earlier")
        << faulty(Fault::EarlierBytes, 0, -1, distinctPdf(16 * MiB)) << false << "some"
        << "either";
}

// Whether a later range was asked from inside the first one, past its start:
// the first segment's rest taken over by another stream.
bool takenOver(const QStringList &asked)
{
    if (asked.isEmpty())
        return false;
    const QStringList first = asked.first().split(QLatin1Char('-'));
    const qint64 from = first.at(0).toLongLong(), to = first.at(1).toLongLong();
    return std::any_of(asked.begin() + 1, asked.end(), [&](const QString &range) {
        const qint64 start = range.split(QLatin1Char('-')).at(0).toLongLong();
        // Each is asked a little wider than its share.
        return start > from + 2 * rangeOverlap && start < to;
    });
}

void TestSegments::answers()
{
    QFETCH(MirrorRoute, pdf);
    QFETCH(bool, byRates);
    QFETCH(QString, ranges);
    QFETCH(QString, outcome);
    if (byRates && !ratesHold())
        QSKIP(slowBuild);
    const ForcedPlan forced(!byRates);

    TestMirror mirror;
    QVERIFY(mirror.listen());
    mirror.setRoute(pdfPath, pdf);
    const QByteArray body = pdf.chunks.join();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("paper.pdf"));
    writeFile(path, userFile);
    TraceCapture trace;
    DownloadEngine engine;
    int busiest = 0; // answers in flight at once
    const TransferEnd seen =
        transferToEnd(engine, QUrl(mirror.baseUrl() + QLatin1String("files/paper.pdf")), path,
                      [&](PdfTransfer *pdf) {
                          connect(pdf, &PdfTransfer::progress, this,
                                  [&] { busiest = qMax(busiest, mirror.answeringConnections()); });
                      });

    const QStringList asked = askedRanges(mirror);
    if (ranges == QLatin1String("none")) {
        QCOMPARE(asked, QStringList());
        // Asked once more past an interim answer.
        QCOMPARE(mirror.requestedPaths().count(pdfPath), pdf.interimHead.isEmpty() ? 1 : 2);
    } else {
        QVERIFY2(!asked.isEmpty(), "segments should have been asked");
    }
    // The fault was met.
    if (pdf.rangeFault != Fault::None)
        QVERIFY2(asked.size() > pdf.rangeFaultFrom, qPrintable(asked.join(QLatin1Char(' '))));
    if (ranges == QLatin1String("three"))
        QVERIFY2(asked.size() >= 3, qPrintable(asked.join(QLatin1Char(' '))));
    if (pdf.rangeFault == Fault::Stalls || pdf.rangeFault == Fault::Slow)
        QVERIFY2(takenOver(asked), qPrintable(asked.join(QLatin1Char(' '))));
    // Each range as the first answer named its version, asked as it is.
    const QByteArray validator = pdf.etag.isEmpty() ? pdf.lastModified : pdf.etag;
    for (const MirrorRequest &request : mirror.rangeRequests(pdfPath)) {
        QCOMPARE(request.header("If-Range"), validator);
        QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));
    }
    // Each segment traced; never more than four streams at once, but for
    // one asked again while the one it follows is let go.
    const int again = trace.startingWith(QStringLiteral("PDF分段下载中断")).size();
    // Asked together, some may be given up before they were sent.
    const int traced = trace.startingWith(QStringLiteral("PDF分段下载：")).size();
    QVERIFY2(asked.size() - again <= traced && traced <= mostStreams * 4,
             qPrintable(QString::number(traced)));
    QVERIFY2(busiest <= mostStreams + again, qPrintable(QString::number(busiest)));

    const bool saved = seen.end == PdfTransfer::End::Saved;
    if (outcome == QLatin1String("saved"))
        QVERIFY2(saved, qPrintable(seen.failure));
    if (outcome == QLatin1String("failed"))
        QVERIFY(!saved);
    if (saved) {
        QCOMPARE(seen.failure, QString());
        QVERIFY(readFile(path) == body); // not QCOMPARE: 6 MiB would be printed
        QCOMPARE(seen.received.value(seen.received.size() - 1), qint64(body.size()));
    } else {
        QCOMPARE(seen.end, PdfTransfer::End::Failed);
        const FailureKind kind =
            pdf.rangeFault == Fault::CutShort ? FailureKind::CutShort : FailureKind::NotWholePdf;
        QCOMPARE(seen.why, Failure{kind});
        QCOMPARE(readFile(path), userFile);
    }
    if (pdf.rangeFault == Fault::Late) {
        // Met: the first stream went on over the shares still waiting.
        QVERIFY(!trace.startingWith(QStringLiteral("PDF分段下载作罢")).isEmpty());
    }
    QVERIFY(std::is_sorted(seen.received.begin(), seen.received.end()));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("paper.pdf")});
    QVERIFY(!engine.isBusy());
    // The segments' connections go with them; the engine may keep its own.
    QVERIFY(QTest::qWaitFor([&] { return mirror.openConnections() <= 1; }, 5000));
}

void TestSegments::cancelledInRanges()
{
    const ForcedPlan forced(true);
    TestMirror mirror;
    QVERIFY(mirror.listen());
    mirror.setRoute(pdfPath, ranged());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("paper.pdf"));
    writeFile(path, userFile);
    DownloadEngine engine;
    const TransferEnd seen = transferToEnd(
        engine, QUrl(mirror.baseUrl() + QLatin1String("files/paper.pdf")), path,
        [&](PdfTransfer *pdf) {
            QVERIFY(QTest::qWaitFor([&] { return !mirror.rangeRequests(pdfPath).isEmpty(); }));
            QTest::qWait(100);
            QVERIFY(pdf->isRunning());
            engine.cancelAll();
            QVERIFY(!engine.isBusy());
        });

    QCOMPARE(seen.end, PdfTransfer::End::Cancelled);
    QCOMPARE(readFile(path), userFile);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("paper.pdf")});
    // Every segment's connection is let go with the first one's.
    QVERIFY(QTest::qWaitFor([&] { return mirror.openConnections() == 0; }, 5000));
}

void TestSegments::movedToItsPathInRanges_data()
{
    QTest::addColumn<bool>("elsewhere");  // the path on another file system than the cache
    QTest::addColumn<bool>("wholeFirst"); // every stream had ended before Save
    QTest::newRow("the same disk") << false << false;
    QTest::newRow("another disk") << true << false;
    QTest::newRow("another disk, whole before Save: copied in the background") << true << true;
}

void TestSegments::movedToItsPathInRanges()
{
    // Begun while the save dialog is open, its ranges already coming: the
    // file moves to the chosen path and every stream goes on writing there.
    QFETCH(bool, elsewhere);
    QFETCH(bool, wholeFirst);
    const ForcedPlan forced(true);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(cache);
    const bool otherDisk =
        QStorageInfo(QStringLiteral("/dev/shm")).device() != QStorageInfo(cache).device() &&
        QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    if (elsewhere && !otherDisk)
        QSKIP("no second file system here to save onto");
    TestMirror mirror;
    QVERIFY(mirror.listen());
    mirror.setRoute(pdfPath, ranged());
    QTemporaryDir folder(elsewhere ? QStringLiteral("/dev/shm/lintavo-XXXXXX") : QString());
    const QString path = folder.filePath(QStringLiteral("paper.pdf"));
    DownloadEngine engine;
    const DownloadEngine::Begun begun =
        engine.transferEarly(QUrl(mirror.baseUrl() + QLatin1String("files/paper.pdf")));
    QPointer<PdfTransfer> early = begun.transfer;
    QVERIFY2(early, qPrintable(begun.failure.detail));
    PdfTransfer::End end = PdfTransfer::End::Running;
    connect(early, &PdfTransfer::finished, this, [&, t = early.data()] { end = t->end(); });
    qint64 received = 0, copied = 0;
    connect(early, &PdfTransfer::progress, this, [&](qint64 bytes) { received = bytes; });
    connect(early, &PdfTransfer::placing, this, [&](qint64 bytes) { copied = bytes; });
    QVERIFY(QTest::qWaitFor([&] { return !mirror.rangeRequests(pdfPath).isEmpty(); }, 20000));
    if (wholeFirst)
        QVERIFY(QTest::qWaitFor([&] { return received == large().size(); }, 20000));
    else
        QTest::qWait(100); // the segments write meanwhile
    QVERIFY(early && early->isRunning());
    const std::optional<Failure> notMoved = engine.saveTo(early, path);
    QVERIFY2(!notMoved, qPrintable(notMoved.value_or(Failure{}).detail));
    QVERIFY(QTest::qWaitFor([&] { return !early; }, 30000));

    QCOMPARE(end, PdfTransfer::End::Saved);
    QVERIFY(readFile(path) == large()); // not QCOMPARE: 6 MiB would be printed
    // Nothing writes any more: the whole file is copied off the caller's thread.
    if (wholeFirst)
        QCOMPARE(copied, qint64(large().size()));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("paper.pdf")});
    QCOMPARE(MirrorSession::earlyFilesLeft(), QStringList());
}

QTEST_GUILESS_MAIN(TestSegments)
#include "tst_segments.moc"
