// The download engine alone, without a window: its requests against a local
// TLS mirror and its broken answers, judged by the requests' signals.
#include "compression.h"
#include "engine/downloadengine.h"
#include "engine/pagerequest.h"
#include "engine/pdftransfer.h"
#include "mirrorsession.h"
#include "testpaper.h"
#include "tracecapture.h"
#include "transferend.h"

#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

// Runs page and PDF requests of a DownloadEngine against mirrors started in the same process, then
// compares the signals sent, the files on disk and the requests the mirrors saw. Three of the
// _data slots pair a MirrorRoute with its expected outcome; the slot of the same name serves that
// route, starts a request and spins the event loop until it is over. Routes, and a file already
// lying at the path, have to be in place before the request starts. A QPointer turning null shows
// that a request object is gone.
Q_DECLARE_METATYPE(PdfTransfer::End)

namespace {
// What a page request reported, once it has ended.
struct PageEnd {
    QStringList links;
    QStringList names;
    QStringList failures;
};

PageEnd fetchToEnd(DownloadEngine &engine, const QUrl &url)
{
    PageEnd seen;
    QPointer<PageRequest> page = engine.fetchPage(url);
    QObject::connect(page, &PageRequest::linkFound, [&](const QString &link, const QString &name) {
        seen.links << link;
        seen.names << name;
    });
    QObject::connect(page, &PageRequest::failed,
                     [&](const Failure &failure) { seen.failures << failure.detail; });
    if (!QTest::qWaitFor([&] { return !page; }, 30000))
        seen.failures << QStringLiteral("the page did not end");
    return seen;
}

} // namespace

class TestEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pageAnswers_data();
    void pageAnswers();
    void pdfAnswers_data();
    void pdfAnswers();
    void refusedBeforeAnyRequest_data();
    void refusedBeforeAnyRequest();
    void newerTransferToTheSamePath();
    void cancelled();
    void beforeThePathIsChosen_data();
    void beforeThePathIsChosen();
};

void TestEngine::initTestCase()
{
    // The mirrors' certificates have to be accepted before a TLS row can say anything about its
    // own fault. When this check fails, Qt Test runs none of the test slots.
    QVERIFY(TestMirror::trustTestAuthority());
}

void TestEngine::pageAnswers_data()
{
    QTest::addColumn<MirrorRoute>("page");
    QTest::addColumn<QString>("link");    // {BASE} for the mirror; empty when none
    QTest::addColumn<QString>("name");    // the file name offered
    QTest::addColumn<QString>("failure"); // how the reason starts; empty for a link

    const QByteArray element = MirrorSession::articlePage("{BASE}files/paper.pdf#view=FitH");
    QTest::newRow("the element in one chunk")
        << MirrorRoute::body(element) << "{BASE}files/paper.pdf#view=FitH"
        << "paper.pdf" << QString();
    QTest::newRow("the element cut into 7-byte chunks")
        << inChunks(MirrorSession::articlePage("/files/paper.pdf#view=FitH"), 7)
        << "{BASE}files/paper.pdf#view=FitH"
        << "paper.pdf" << QString();
    QTest::newRow("relative to the page")
        << MirrorRoute::body(MirrorSession::articlePage("p.pdf")) << "{BASE}10.1038/p.pdf"
        << "p.pdf" << QString();
    QTest::newRow("the element in the page's very last byte")
        << MirrorRoute::body("<html><iframe src='{BASE}x.pdf' id=pdf>") << "{BASE}x.pdf"
        << "x.pdf" << QString();
    QTest::newRow("404") << MirrorRoute::body("<html>gone</html>", 404) << QString() << QString()
                         << "HTTP status 404";
    QTest::newRow("no element") << MirrorRoute::body("<html><p>nothing</p></html>") << QString()
                                << QString() << "no PDF element";
    MirrorRoute cut = MirrorRoute::body("<html>" + QByteArray(4000, ' '));
    cut.dropAfterBytes = 100;
    QTest::newRow("cut short") << cut << QString() << QString() << "Connection closed";
    // Interim answers before every answer: read past by the engine itself,
    // and a page's compression undone as Qt would.
    const QByteArray relative = MirrorSession::articlePage("/files/paper.pdf#view=FitH");
    MirrorRoute hinted = inChunks(relative, 7);
    hinted.interimHead = "103 Early Hints\r\nLink: </style.css>; rel=preload";
    QTest::newRow("after 103 Early Hints, every time")
        << hinted << "{BASE}files/paper.pdf#view=FitH"
        << "paper.pdf" << QString();
    MirrorRoute hintedGzip = MirrorRoute::body(gzipped(relative));
    hintedGzip.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    hintedGzip.interimHead = hinted.interimHead;
    QTest::newRow("after 103 Early Hints, every time, sent gzip")
        << hintedGzip << "{BASE}files/paper.pdf#view=FitH"
        << "paper.pdf" << QString();
    MirrorRoute hinted404 = MirrorRoute::body("<html>gone</html>", 404);
    hinted404.interimHead = hinted.interimHead;
    QTest::newRow("after 103 Early Hints, every time, 404")
        << hinted404 << QString() << QString() << "HTTP status 404";
    MirrorRoute hintedCut = cut;
    hintedCut.interimHead = hinted.interimHead;
    QTest::newRow("after 103 Early Hints, every time, cut short")
        << hintedCut << QString() << QString() << "the connection closed before";
}

void TestEngine::pageAnswers()
{
    QFETCH(MirrorRoute, page);
    QFETCH(QString, link);
    QFETCH(QString, name);
    QFETCH(QString, failure);

    TestMirror mirror;
    QVERIFY(mirror.listen());
    // The mirror's address is known only once it listens, so the placeholder is filled in here.
    // One cut by a chunk border would not be found; the 7-byte row has none.
    for (QByteArray &chunk : page.chunks)
        chunk.replace("{BASE}", mirror.baseUrl().toUtf8());
    mirror.setRoute(pagePath, page);
    DownloadEngine engine;
    const PageEnd seen = fetchToEnd(engine, QUrl(mirror.baseUrl() + doi));

    if (failure.isEmpty()) {
        QCOMPARE(seen.links, QStringList{link.replace(QLatin1String("{BASE}"), mirror.baseUrl())});
        QCOMPARE(seen.names, QStringList{name});
        QCOMPARE(seen.failures, QStringList());
    } else {
        QCOMPARE(seen.links, QStringList());
        QCOMPARE(seen.failures.size(), 1);
        QVERIFY2(seen.failures.first().startsWith(failure), qPrintable(seen.failures.first()));
    }
    QVERIFY(!engine.isBusy());
    // The page is let go at its end or at its link: no connection is held for it.
    QVERIFY(QTest::qWaitFor([&] { return mirror.openConnections() <= 1; }, 5000));
}

void TestEngine::pdfAnswers_data()
{
    QTest::addColumn<MirrorRoute>("pdf");
    QTest::addColumn<bool>("untrustedHost");
    QTest::addColumn<bool>("saved");

    const MirrorRoute plain = inChunks(paper, 32 * 1024);
    QTest::newRow("PDF") << plain << false << true;
    QTest::newRow("PDF 404") << MirrorRoute::body("<html>not found</html>", 404) << false << false;
    QTest::newRow("PDF redirect to https")
        << MirrorRoute::redirect("{BASE}files/moved.pdf") << false << true;
    QTest::newRow("PDF redirect to http")
        << MirrorRoute::redirect("{HTTP}files/moved.pdf") << false << false;
    QTest::newRow("PDF with an untrusted certificate") << plain << true << false;
    QTest::newRow("empty PDF") << MirrorRoute::body(QByteArray()) << false << false;
    QTest::newRow("HTML instead of a PDF")
        << MirrorRoute::body("<html><body>Please solve the captcha</body></html>") << false
        << false;
    MirrorRoute dropped = plain;
    dropped.dropAfterBytes = 100 * 1024;
    QTest::newRow("PDF cut short") << dropped << false << false;
    MirrorRoute unsized = plain;
    unsized.contentLength = false;
    QTest::newRow("PDF without a length") << unsized << false << true;
    MirrorRoute chunked = plain;
    chunked.chunkedEncoding = true;
    QTest::newRow("PDF in chunked encoding") << chunked << false << true;
    for (const int status : {206, 204, 304})
        QTest::addRow("PDF answered %d", status)
            << MirrorRoute::body(status == 206 ? paper : QByteArray(), status) << false << false;
    MirrorRoute cutClean = inChunks(paper.left(100 * 1024), 32 * 1024);
    cutClean.contentLength = false;
    QTest::newRow("cut without a length, with the closing alert") << cutClean << false << false;
    MirrorRoute cutBare = unsized;
    cutBare.dropAfterBytes = 100 * 1024;
    cutBare.closeWithoutAlert = true;
    QTest::newRow("cut without a length, without the closing alert") << cutBare << false << false;
    QTest::newRow("cut short, with a length to match")
        << inChunks(paper.left(100 * 1024), 32 * 1024) << false << false;
    QTest::newRow("PDF head, then HTML")
        << MirrorRoute::body(paper.left(2000) +
                             "<html><body><h1>503 Service Unavailable</h1></body></html>\n")
        << false << false;
    QTest::newRow("PDF, then more white space than a kilobyte")
        << inChunks(paper + QByteArray(2048, ' ') + "\r\n", 1000) << false << true;
    MirrorRoute longer = plain;
    longer.statedLength = paper.size() - 500;
    QTest::newRow("body longer than stated") << longer << false << false;
    MirrorRoute shorter = plain;
    shorter.statedLength = paper.size() + 500;
    QTest::newRow("body shorter than stated") << shorter << false << false;
    // A later revision appended to the paper: cut at the first one's end, the
    // decoded bytes look like a whole PDF.
    const QByteArray revised = paper + "1 0 obj\n<<>>\nendobj\nstartxref\n9\n%%EOF\n";
    for (const bool stated : {true, false}) {
        MirrorRoute early =
            MirrorRoute::body(compressed(revised, Wrapper::Gzip, int(paper.size())));
        early.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        early.statedLength = stated ? compressed(revised, Wrapper::Gzip).size() : -1;
        early.contentLength = stated;
        QTest::addRow("gzip cut at an early end, flushed, %s",
                      stated ? "a length stated" : "no length")
            << early << false << false;
    }
    // Interim answers before every answer: read past by the engine itself.
    const auto hinted = [](MirrorRoute route) {
        route.interimHead = "103 Early Hints\r\nLink: </style.css>; rel=preload";
        return route;
    };
    QTest::newRow("PDF after 103 Early Hints, every time") << hinted(plain) << false << true;
    MirrorRoute twice = hinted(plain);
    twice.interimHead = "100 Continue\r\n\r\nHTTP/1.1 " + twice.interimHead;
    QTest::newRow("PDF after two interim answers, every time") << twice << false << true;
    QTest::newRow("PDF after 103 Early Hints, every time, in chunked encoding")
        << hinted(chunked) << false << true;
    QTest::newRow("PDF after 103 Early Hints, every time, without a length")
        << hinted(unsized) << false << true;
    QTest::newRow("PDF after 103 Early Hints, every time, cut short")
        << hinted(dropped) << false << false;
    QTest::newRow("PDF after 103 Early Hints, every time, cut without the closing alert")
        << hinted(cutBare) << false << false;
    QTest::newRow("PDF after 103 Early Hints, every time, body longer than stated")
        << hinted(longer) << false << false;
    QTest::newRow("PDF after 103 Early Hints, every time, 404")
        << hinted(MirrorRoute::body("<html>not found</html>", 404)) << false << false;
    QTest::newRow("PDF after 103 Early Hints, every time, redirect to https")
        << hinted(MirrorRoute::redirect("{BASE}files/moved.pdf")) << false << true;
    QTest::newRow("PDF after 103 Early Hints, every time, redirect to http")
        << hinted(MirrorRoute::redirect("{HTTP}files/moved.pdf")) << false << false;
    MirrorRoute hintedOnce = hinted(plain);
    hintedOnce.interimOnlyFirst = true;
    QTest::newRow("PDF after 103 Early Hints, the first time") << hintedOnce << false << true;
    for (const char *encoding : {"gzip", "deflate"}) {
        MirrorRoute encoded =
            MirrorRoute::body(QByteArray(encoding) == "gzip" ? gzipped(paper) : deflated(paper));
        encoded.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray(encoding)));
        QTest::addRow("PDF sent %s", encoding) << encoded << false << true;
        MirrorRoute encodedCut = encoded;
        encodedCut.dropAfterBytes = encoded.bodySize() / 2;
        QTest::addRow("PDF sent %s, cut short", encoding) << encodedCut << false << false;
    }
}

void TestEngine::pdfAnswers()
{
    QFETCH(MirrorRoute, pdf);
    QFETCH(bool, untrustedHost);
    QFETCH(bool, saved);

    TestMirror mirror, plainHttp, untrusted;
    QVERIFY(mirror.listen() && plainHttp.listenPlainHttp() &&
            untrusted.listen(TestMirror::Certificate::Untrusted));
    pdf.location.replace("{BASE}", mirror.baseUrl().toUtf8())
        .replace("{HTTP}", plainHttp.baseUrl().toUtf8());
    // The three mirrors serve the same routes, so a forbidden address would deliver its PDF if the
    // engine accepted it. The refusal has to come from the engine, not from a missing route.
    for (TestMirror *m : {&mirror, &untrusted, &plainHttp}) {
        m->setRoute("/files/moved.pdf", MirrorRoute::body(paper));
        m->setRoute(pdfPath, pdf);
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("paper.pdf"));
    writeFile(path, userFile);
    TraceCapture trace;
    DownloadEngine engine;
    const QString host = untrustedHost ? untrusted.baseUrl() : mirror.baseUrl();
    const TransferEnd seen =
        transferToEnd(engine, QUrl(host + QLatin1String("files/paper.pdf")), path);

    QCOMPARE(seen.end, saved ? PdfTransfer::End::Saved : PdfTransfer::End::Failed);
    QCOMPARE(seen.failure.isEmpty(), saved);
    QCOMPARE(trace.startingWith(QStringLiteral("PDF下载失败：")).size(), saved ? 0 : 1);
    const QByteArray written = readFile(path);
    // A saved file has to begin with the paper; after a failure the whole file is compared with
    // the user's bytes, written there before the transfer. The next check covers what follows the
    // paper's length.
    QCOMPARE(written.left(saved ? paper.size() : written.size()), saved ? paper : userFile);
    QCOMPARE(written.mid(paper.size()).trimmed(), QByteArray()); // white space at most after it
    // No hidden file left beside it, whatever the end.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("paper.pdf")});
    // The byte counts reported may repeat but must not go back, also across a redirect or a second
    // request.
    QVERIFY(std::is_sorted(seen.received.begin(), seen.received.end()));
    QVERIFY(plainHttp.requestedPaths().isEmpty());
    QVERIFY(!engine.isBusy());
    // An interim answer is asked past once, and only once.
    if (!pdf.interimHead.isEmpty())
        QCOMPARE(mirror.requestedPaths().count(pdfPath), 2);
    // A PDF is asked for as it is: compression is only undone where a mirror insists.
    if (!untrustedHost)
        QCOMPARE(mirror.requests().value(0).header("Accept-Encoding"), QByteArray("identity"));
}

void TestEngine::refusedBeforeAnyRequest_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("where"); // relative to a fresh folder
    QTest::addColumn<QString>("reason");

    QTest::newRow("a file: link") << "file:///etc/passwd"
                                  << "paper.pdf"
                                  << "not an https address";
    QTest::newRow("http without a host") << "https:///x.pdf"
                                         << "paper.pdf"
                                         << "not an https address";
    // The wording is left open here: an empty reason is the start of any text, so the test then
    // asks just for some error.
    QTest::newRow("a folder that is not there") << "{BASE}files/paper.pdf"
                                                << "gone/paper.pdf"
                                                << "";
    QTest::newRow("no path at all") << "{BASE}files/paper.pdf"
                                    << ""
                                    << "no file name";
}

void TestEngine::refusedBeforeAnyRequest()
{
    QFETCH(QString, link);
    QFETCH(QString, where);
    QFETCH(QString, reason);

    TestMirror mirror;
    QVERIFY(mirror.listen());
    mirror.setRoute(pdfPath, MirrorRoute::body(paper));
    QTemporaryDir folder;
    DownloadEngine engine;
    const QString path = where.isEmpty() ? QString() : folder.filePath(where);
    const DownloadEngine::Begun begun =
        engine.transfer(QUrl(link.replace(QLatin1String("{BASE}"), mirror.baseUrl())), path);
    QCOMPARE(begun.transfer, nullptr);
    const QString error = begun.failure.detail;
    QVERIFY2(!error.isEmpty() && error.startsWith(reason), qPrintable(error));
    QTest::qWait(100);
    QVERIFY(mirror.requestedPaths().isEmpty());
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void TestEngine::newerTransferToTheSamePath()
{
    TestMirror mirror;
    QVERIFY(mirror.listen());
    const QByteArray slow = pdfBody(200 * 1024);
    mirror.setRoute("/files/slow.pdf", inChunks(slow, 20 * 1024, 150));
    mirror.setRoute(pdfPath, MirrorRoute::body(paper));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("paper.pdf"));
    TraceCapture trace;
    DownloadEngine engine;
    QPointer<PdfTransfer> older =
        engine.transfer(QUrl(mirror.baseUrl() + QLatin1String("files/slow.pdf")), path).transfer;
    QVERIFY(older);
    PdfTransfer::End olderEnd = PdfTransfer::End::Running;
    connect(older, &PdfTransfer::finished, this, [&, t = older.data()] { olderEnd = t->end(); });
    QVERIFY(QTest::qWaitFor([&] { return mirror.requestedPaths().contains("/files/slow.pdf"); }));
    const TransferEnd newer =
        transferToEnd(engine, QUrl(mirror.baseUrl() + QLatin1String("files/paper.pdf")), path);

    QCOMPARE(olderEnd, PdfTransfer::End::Superseded);
    QCOMPARE(newer.end, PdfTransfer::End::Saved);
    QCOMPARE(readFile(path), paper);
    QCOMPARE(trace.startingWith(QStringLiteral("PDF下载已由同一文件的新下载取代")).size(), 1);
    QCOMPARE(trace.startingWith(QStringLiteral("PDF下载失败：")).size(), 0);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("paper.pdf")});
}

void TestEngine::cancelled()
{
    TestMirror mirror;
    QVERIFY(mirror.listen());
    mirror.setRoute(pdfPath, inChunks(paper, 16 * 1024, 100));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("paper.pdf"));
    writeFile(path, userFile);
    DownloadEngine engine;
    QPointer<PdfTransfer> pdf =
        engine.transfer(QUrl(mirror.baseUrl() + QLatin1String("files/paper.pdf")), path).transfer;
    QVERIFY(pdf);
    qint64 received = 0;
    connect(pdf, &PdfTransfer::progress, this, [&](qint64 bytes, qint64) { received = bytes; });
    PdfTransfer::End end = PdfTransfer::End::Running;
    connect(pdf, &PdfTransfer::finished, this, [&, t = pdf.data()] { end = t->end(); });
    QVERIFY(QTest::qWaitFor([&] { return received > 0; }));
    QVERIFY(engine.isBusy());
    engine.cancelAll();
    QCOMPARE(end, PdfTransfer::End::Cancelled);
    QVERIFY(!engine.isBusy());
    QCOMPARE(readFile(path), userFile);
    QVERIFY(QTest::qWaitFor([&] { return !pdf; }));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("paper.pdf")});
    QVERIFY(QTest::qWaitFor([&] { return mirror.openConnections() == 0; }, 5000));
}

// A folder on another file system than the cache, where one can be had:
// the paper then comes over by a copy, not a rename.
QString otherFileSystem()
{
    // The cache folder has to exist before it is compared: QStorageInfo gives no device for a
    // missing path, and each candidate would then seem to be another file system.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(cache);
    for (const QString &candidate : {QStringLiteral("/dev/shm"), QDir::tempPath()})
        if (QFileInfo(candidate).isWritable() &&
            QStorageInfo(candidate).device() != QStorageInfo(cache).device())
            return candidate;
    return {};
}

void TestEngine::beforeThePathIsChosen_data()
{
    // When the path is given: after the whole answer, midway, or never (cancelled then).
    QTest::addColumn<MirrorRoute>("pdf");
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("elsewhere"); // the path on another file system
    QTest::addColumn<PdfTransfer::End>("end");

    MirrorRoute slow = inChunks(paper, 16 * 1024, 40);
    MirrorRoute slowCut = slow;
    slowCut.dropAfterBytes = paper.size() / 2;
    MirrorRoute cut = MirrorRoute::body(paper);
    cut.dropAfterBytes = paper.size() / 2;
    using End = PdfTransfer::End;
    QTest::newRow("whole before Save")
        << MirrorRoute::body(paper) << "after" << false << End::Saved;
    QTest::newRow("Save midway") << slow << "midway" << false << End::Saved;
    QTest::newRow("Save midway, cut after") << slowCut << "midway" << false << End::Failed;
    QTest::newRow("cut before Save") << cut << "after" << false << End::Failed;
    QTest::newRow("cancelled midway") << slow << "never" << false << End::Cancelled;
    QTest::newRow("cancelled when whole")
        << MirrorRoute::body(paper) << "never" << false << End::Cancelled;
    QTest::newRow("another disk, whole before Save")
        << MirrorRoute::body(paper) << "after" << true << End::Saved;
    QTest::newRow("another disk, Save midway") << slow << "midway" << true << End::Saved;
    // Cancelled in the same turn as Save, its copy under way.
    QTest::newRow("another disk, cancelled as it moves")
        << slow << "moving" << true << End::Cancelled;
}

void TestEngine::beforeThePathIsChosen()
{
    QFETCH(MirrorRoute, pdf);
    QFETCH(QString, when);
    QFETCH(bool, elsewhere);
    QFETCH(PdfTransfer::End, end);

    const QString other = elsewhere ? otherFileSystem() : QString();
    if (elsewhere && other.isEmpty())
        QSKIP("no second file system here to save onto");
    TestMirror mirror;
    QVERIFY(mirror.listen());
    mirror.setRoute(pdfPath, pdf);
    QTemporaryDir folder(elsewhere ? other + QStringLiteral("/lintavo-XXXXXX") : QString());
    const QString path = folder.filePath(QStringLiteral("paper.pdf"));
    writeFile(path, userFile);
    TraceCapture trace;
    DownloadEngine engine;
    const DownloadEngine::Begun begun =
        engine.transferEarly(QUrl(mirror.baseUrl() + QLatin1String("files/paper.pdf")));
    QPointer<PdfTransfer> early = begun.transfer;
    QVERIFY2(early, qPrintable(begun.failure.detail));
    QVERIFY(early->path().isEmpty());
    QList<qint64> received;
    connect(early, &PdfTransfer::progress, this, [&](qint64 bytes, qint64) { received << bytes; });
    QList<QPair<qint64, qint64>> placed; // the copy onto the other disk
    connect(early, &PdfTransfer::placing, this, [&](qint64 copied, qint64 total) {
        placed.append({copied, total});
    });
    PdfTransfer::End seen = PdfTransfer::End::Running;
    connect(early, &PdfTransfer::finished, this, [&, t = early.data()] { seen = t->end(); });
    const QString whole = QStringLiteral("PDF已全部收到，等待选择保存位置");
    if (when == QLatin1String("after")) // whole and waiting, or ended by its failure
        QVERIFY(QTest::qWaitFor([&] { return trace.contains(whole) || !early; }, 20000));
    else
        QVERIFY(QTest::qWaitFor([&] { return !received.isEmpty(); }, 20000));
    // Nothing is at the path before the user chose it.
    QCOMPARE(readFile(path), userFile);
    if (when == QLatin1String("never")) {
        early->cancel();
    } else if (early) {
        const std::optional<Failure> notMoved = engine.saveTo(early, path);
        QVERIFY2(!notMoved, qPrintable(notMoved.value_or(Failure{}).detail));
        QCOMPARE(early->path(), path);
        if (when == QLatin1String("moving"))
            early->cancel();
    } else {
        QVERIFY(engine.saveTo(early, path)); // ended before: nothing to move
    }
    QVERIFY(QTest::qWaitFor([&] { return !early; }, 30000));

    QCOMPARE(seen, end);
    QCOMPARE(readFile(path), end == PdfTransfer::End::Saved ? paper : userFile);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("paper.pdf")});
    QCOMPARE(MirrorSession::earlyFilesLeft(), QStringList());
    QVERIFY(std::is_sorted(received.begin(), received.end()));
    // Onto another disk, what had come is copied in the background, and
    // reported up to the whole of it; a rename reports nothing.
    if (elsewhere && end == PdfTransfer::End::Saved) {
        QVERIFY(!placed.isEmpty());
        QVERIFY(placed.last().first == placed.last().second && placed.last().second > 0);
        QVERIFY(std::is_sorted(placed.begin(), placed.end()));
    }
    if (!elsewhere)
        QCOMPARE(placed.size(), 0);
    QCOMPARE(mirror.requestedPaths(), QList<QByteArray>{pdfPath});
    QVERIFY(!engine.isBusy());
}

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
