// The policy of one paper's download, without a window: three local mirrors
// answer as each row says, and the download ends saved by one of them or
// with one failure, having asked the ones it should and no others.
#include "engine/downloadengine.h"
#include "engine/paperdownload.h"
#include "failureprint.h"
#include "logic/siteurl.h"
#include "mirrorsession.h"
#include "testpaper.h"
#include "tracecapture.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// How a mirror answers for the test paper.
enum class Answer {
    Paper,       // the page, and the PDF it links to
    NoElement,   // a page without the PDF's element
    Page404,     // no page for this DOI
    Refused,     // nothing listens at its port
    Placeholder, // still the build's example address
    Pdf404,      // the page, its link answered 404
    PdfCut,      // the page, the PDF cut halfway
    BannerFirst, // a banner's element first, the PDF's after it
};

// Writes one iframe per address, in list order and all with the id 'pdf', so only their order
// tells a banner from the paper's own element.
QByteArray pageWith(const QList<QByteArray> &addresses)
{
    QByteArray page = "<!DOCTYPE html>\n<html><body>\n";
    for (const QByteArray &address : addresses)
        page += "<iframe src='" + address + "' id='pdf'></iframe>\n";
    return page + "</body></html>\n";
}

// A mirror that answers one way, and the address it is known by.
struct Site {
    // Mirror and address are kept apart because Refused and Placeholder give out an address that
    // is not this mirror's: it still listens, but no request can reach it.
    TestMirror mirror;
    QString address;

    void serve(Answer answer, quint16 closedPort)
    {
        // qFatal ends the whole test program. A failed check here would by default only return
        // from this helper, and the caller would go on with an empty address.
        if (!mirror.listen())
            qFatal("the test mirror could not start");
        address = mirror.baseUrl();
        const QByteArray base = address.toUtf8();
        // The base ends in a slash, so the first character of pdfPath is dropped when the two are
        // joined. The fragment after # stays with the client and is not sent, so the request still
        // matches the route set for pdfPath.
        const QByteArray link = base + pdfPath.mid(1) + "#view=FitH";
        MirrorRoute cut = MirrorRoute::body(paper);
        cut.dropAfterBytes = paper.size() / 2;
        switch (answer) {
        case Answer::Paper:
            serve(pageWith({link}), MirrorRoute::body(paper));
            break;
        // The PDF is served here as well: only the missing element stands between the download and
        // the paper, so one that went to pdfPath without a link from the page would be saved and
        // fail the row.
        case Answer::NoElement:
            serve("<html><body>not here</body></html>", MirrorRoute::body(paper));
            break;
        case Answer::Page404:
            mirror.setRoute(pagePath, MirrorRoute::body("<html>gone</html>", 404));
            break;
        // The address leads to the closed port while the mirror listens on its own, so asked()
        // stays false for this site even though the download did try it.
        case Answer::Refused:
            address = QStringLiteral("https://127.0.0.1:%1/").arg(closedPort);
            break;
        case Answer::Placeholder:
            address = QStringLiteral("https://b.lintavo.example/");
            break;
        // The page is sound and the failure comes from the second request. It has the same kind
        // and status as Page404, so a list of failures cannot tell the two apart.
        case Answer::Pdf404:
            serve(pageWith({link}), MirrorRoute::body("<html>gone</html>", 404));
            break;
        case Answer::PdfCut:
            serve(pageWith({link}), cut);
            break;
        // Both addresses answer, but the first with HTML. A download that took only the first
        // element would fail on a mirror that has the paper.
        case Answer::BannerFirst:
            serve(pageWith({base + "ad/banner.html", link}), MirrorRoute::body(paper));
            mirror.setRoute("/ad/banner.html", MirrorRoute::body("<html>a banner</html>"));
            break;
        }
    }
    void serve(const QByteArray &page, const MirrorRoute &pdf)
    {
        mirror.setRoute(pagePath, MirrorRoute::body(page));
        mirror.setRoute(pdfPath, pdf);
    }
    // Any path counts, the page as much as the PDF.
    bool asked() const { return !mirror.requestedPaths().isEmpty(); }
};

// What a download told, once it has ended.
struct Told {
    bool saved = false;
    Failure failure;
    PaperDownload::Stage stage = PaperDownload::Stage::Page;
    int mirror = -1;
    QStringList mirrorsFailed; // "A 4" for site A, its failure kind 4
    QStringList namesAsked;    // by pathNeeded()
};

// Only the kind is printed, not the status: the 404 in a row's failedAt(0, {K::HttpStatus, 404})
// is there to read and is not compared. Expected and received entries are both made here, so the
// kinds' numbers may change freely.
QString failedAt(int mirror, const Failure &failure)
{
    return siteLetter(mirror) + QLatin1Char(' ') + QString::number(int(failure.kind));
}

// Runs the download to its end; `answerPath` answers pathNeeded().
Told runToEnd(PaperDownload &download, const std::function<QString()> &answerPath = {})
{
    // Both handlers are connected before start(), so that a signal sent during start() itself is
    // not missed.
    Told told;
    QObject::connect(&download, &PaperDownload::mirrorFailed, [&](int mirror, const Failure &f) {
        told.mirrorsFailed << failedAt(mirror, f);
    });
    // The answer is given from inside the signal. An `answerPath` that waits runs a nested event
    // loop, in which the download can go on meanwhile. Without one the path is empty, which stands
    // for a cancelled dialog.
    QObject::connect(&download, &PaperDownload::pathNeeded, [&](const QString &name) {
        told.namesAsked << name;
        download.setPath(answerPath ? answerPath() : QString());
    });
    download.start();
    // Running out of the 60 seconds only warns. The results are then read as they stand, and the
    // caller's comparisons have to notice.
    if (!QTest::qWaitFor([&] { return !download.isRunning(); }, 60000))
        qWarning("the download did not end");
    told.saved = download.saved();
    told.failure = download.failure();
    told.stage = download.failedAt();
    told.mirror = download.mirror();
    return told;
}
} // namespace

// The data tables keep their cells by meta-type, so the column types must be declared, and the
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(PaperDownload::Stage)

class TestPaperDownload : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void mirrorsInTurn_data();
    void mirrorsInTurn();
    void notADoi_data();
    void notADoi();
    void pathAskedWhileThePaperComes_data();
    void pathAskedWhileThePaperComes();
    void unwritablePathTriesNoOtherMirror();
    void stoppedMidTransfer();

private:
    quint16 m_closedPort = 0;
};

void TestPaperDownload::initTestCase()
{
    // QtTest runs this once before the tests and skips them all if it fails, so no download starts
    // without the test authority in place.
    QVERIFY(TestMirror::trustTestAuthority());
    // Listening without naming a port lets the system pick a free one. The server closes when this
    // function returns, and a connection to the noted port is then refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    m_closedPort = closed.serverPort();
}

void TestPaperDownload::mirrorsInTurn_data()
{
    QTest::addColumn<QList<Answer>>("answers"); // sites A, B, C
    QTest::addColumn<int>("first");
    QTest::addColumn<bool>("everyMirror");
    QTest::addColumn<int>("savedBy"); // -1: failed
    // Failure and stage are compared only in rows with savedBy -1. In the others Failure{} and
    // S::Page merely fill the columns.
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<PaperDownload::Stage>("stage");
    QTest::addColumn<QStringList>("failedOnTheWay");
    QTest::addColumn<QList<bool>>("asked");

    using A = Answer;
    using K = FailureKind;
    using S = PaperDownload::Stage;
    const QList<Answer> spare{A::Paper, A::Paper};
    QTest::newRow("the first has it")
        << QList<Answer>{A::Paper, A::Paper, A::Paper} << 0 << true << 0 << Failure{} << S::Page
        << QStringList() << QList<bool>{true, false, false};
    QTest::newRow("not on the first: the next has it")
        << QList<Answer>{A::NoElement, A::Paper, A::Paper} << 0 << true << 1 << Failure{} << S::Page
        << QStringList{failedAt(0, {K::NoPdfElement})} << QList<bool>{true, true, false};
    // The failure that ends the download is its result and is not also told by mirrorFailed, hence
    // the empty list beside a NoPdfElement failure.
    QTest::newRow("not on the first, asked of it alone")
        << QList<Answer>{A::NoElement, A::Paper, A::Paper} << 0 << false << -1
        << Failure{K::NoPdfElement} << S::Page << QStringList() << QList<bool>{true, false, false};
    // B is expected as not asked although it fails on the way: its refused connection never
    // reaches the mirror that records requests.
    QTest::newRow("a 404 page and a refused port before the one that has it")
        << QList<Answer>{A::Page404, A::Refused, A::Paper} << 0 << true << 2 << Failure{} << S::Page
        << QStringList{failedAt(0, {K::HttpStatus, 404}), failedAt(1, {K::ConnectionRefused})}
        << QList<bool>{true, false, true};
    // Three mirrors fail, but only A and B are listed. C is the last, so its failure becomes the
    // download's own.
    QTest::newRow("on none: the last one's failure")
        << QList<Answer>{A::NoElement, A::Page404, A::NoElement} << 0 << true << -1
        << Failure{K::NoPdfElement} << S::Page
        << QStringList{failedAt(0, {K::NoPdfElement}), failedAt(1, {K::HttpStatus, 404})}
        << QList<bool>{true, true, true};
    // Starting at 1, the order is B, C, A: the failures are listed as B then C, and mirror 0 saves
    // the paper. The index told is the place in the order's list, not the count of tries.
    QTest::newRow("from the selected one, round to the first")
        << QList<Answer>{A::Paper, A::NoElement, A::NoElement} << 1 << true << 0 << Failure{}
        << S::Page << QStringList{failedAt(1, {K::NoPdfElement}), failedAt(2, {K::NoPdfElement})}
        << QList<bool>{true, true, true};
    QTest::newRow("the selected one has it, the first is not asked")
        << QList<Answer>{A::Paper, A::NoElement, A::Paper} << 2 << true << 2 << Failure{} << S::Page
        << QStringList() << QList<bool>{false, false, true};
    QTest::newRow("a link that answers 404")
        << QList<Answer>{A::Pdf404, A::Paper, A::Paper} << 0 << true << 1 << Failure{} << S::Page
        << QStringList{failedAt(0, {K::HttpStatus, 404})} << QList<bool>{true, true, false};
    QTest::newRow("a PDF cut short")
        << QList<Answer>{A::PdfCut, A::Paper, A::Paper} << 0 << true << 1 << Failure{} << S::Page
        << QStringList{failedAt(0, {K::CutShort})} << QList<bool>{true, true, false};
    // The stage is Pdf here, since the page was read and its link followed before the transfer
    // broke; a page without the element fails at Page.
    QTest::newRow("a PDF cut short, asked of it alone")
        << QList<Answer>{A::PdfCut, A::Paper, A::Paper} << 0 << false << -1 << Failure{K::CutShort}
        << S::Pdf << QStringList() << QList<bool>{true, false, false};
    QTest::newRow("a site not set up is passed over")
        << QList<Answer>{A::Placeholder, A::Paper, A::Paper} << 0 << true << 1 << Failure{}
        << S::Page << QStringList{failedAt(0, {K::SiteNotSetUp})}
        << QList<bool>{false, true, false};
    QTest::newRow("a site not set up, asked of it alone")
        << QList<Answer>{A::Placeholder, A::Paper, A::Paper} << 0 << false << -1
        << Failure{K::SiteNotSetUp} << S::Page << QStringList() << QList<bool>{false, false, false};
    // The banner is no failure of the mirror: nothing is listed, and B is not asked while A's page
    // still has an element to try.
    QTest::newRow("a banner first: the page's next element, on the same mirror")
        << QList<Answer>{A::BannerFirst, A::Paper, A::Paper} << 0 << true << 0 << Failure{}
        << S::Page << QStringList() << QList<bool>{true, false, false};
}

void TestPaperDownload::mirrorsInTurn()
{
    QFETCH(QList<Answer>, answers);
    QFETCH(int, first);
    QFETCH(bool, everyMirror);
    QFETCH(int, savedBy);
    QFETCH(Failure, failure);
    QFETCH(PaperDownload::Stage, stage);
    QFETCH(QStringList, failedOnTheWay);
    QFETCH(QList<bool>, asked);

    // Sites, then engine, then download: locals are destroyed in reverse, so the download goes
    // before the engine it points to, and both before the mirrors they talk to.
    Site sites[3];
    PaperDownload::Order order;
    for (int i = 0; i < 3; ++i) {
        sites[i].serve(answers.at(i), m_closedPort);
        order.mirrors << sites[i].address;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("paper.pdf"));
    // A file already stands at the path, so the end of the test can tell a replaced file from one
    // left alone.
    writeFile(path, userFile);
    order.doi = doi;
    order.firstMirror = first;
    order.everyMirror = everyMirror;
    order.path = path;
    DownloadEngine engine;
    PaperDownload download(&engine, order);
    const Told told = runToEnd(download);

    QCOMPARE(told.saved, savedBy >= 0);
    if (told.saved) {
        QCOMPARE(told.mirror, savedBy);
    } else {
        QCOMPARE(told.failure, failure);
        QCOMPARE(told.stage, stage);
    }
    QCOMPARE(told.mirrorsFailed, failedOnTheWay);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(sites[i].asked() == asked.at(i), qPrintable(siteLetter(i)));
    // The paper, whole, or the user's file as it was; nothing else beside it.
    QCOMPARE(readFile(path), told.saved ? paper : userFile);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("paper.pdf")});
    // The engine may still be winding down when the download reports its end, so it gets up to
    // five seconds to become idle.
    QVERIFY(QTest::qWaitFor([&] { return !engine.isBusy(); }, 5000));
}

void TestPaperDownload::notADoi_data()
{
    QTest::addColumn<QString>("doi");
    QTest::addColumn<Failure>("failure");
    QTest::newRow("nothing") << QString() << Failure{FailureKind::NoDoi};
    QTest::newRow("no slash") << QStringLiteral("ng.3596") << Failure{FailureKind::NotADoi};
    QTest::newRow("a space inside")
        << QStringLiteral("10.1038/ng 3596") << Failure{FailureKind::NotADoi};
}

void TestPaperDownload::notADoi()
{
    // Asked of no mirror, and of no other: another one would not read it either.
    QFETCH(QString, doi);
    QFETCH(Failure, failure);
    // One site stands in all three places, so a request to any of them shows up in the same
    // record.
    Site site;
    site.serve(Answer::Paper, m_closedPort);
    PaperDownload::Order order;
    order.doi = doi;
    order.mirrors = QStringList{site.address, site.address, site.address};
    order.everyMirror = true;
    DownloadEngine engine;
    PaperDownload download(&engine, order);
    const Told told = runToEnd(download);
    QCOMPARE(told.saved, false);
    QCOMPARE(told.failure, failure);
    // Ties the failure to the rule that decides about going on: with everyMirror set, a kind this
    // function let through would lead to the next mirror.
    QVERIFY(!mayBeOnAnotherMirror(told.failure));
    QCOMPARE(told.mirrorsFailed, QStringList());
    QVERIFY(!site.asked());
}

void TestPaperDownload::pathAskedWhileThePaperComes_data()
{
    QTest::addColumn<bool>("earlyStart");
    QTest::addColumn<bool>("chosen"); // else the dialog was cancelled
    QTest::newRow("begun before the path, saved") << true << true;
    QTest::newRow("begun before the path, no path chosen") << true << false;
    QTest::newRow("begun once the path is chosen") << false << true;
}

void TestPaperDownload::pathAskedWhileThePaperComes()
{
    QFETCH(bool, earlyStart);
    QFETCH(bool, chosen);
    Site site;
    site.serve(Answer::Paper, m_closedPort);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("chosen.pdf"));
    // No path is set in the order, which is what makes the download ask for one through
    // pathNeeded().
    PaperDownload::Order order;
    order.doi = doi;
    order.mirrors = QStringList{site.address, site.address, site.address};
    order.earlyStart = earlyStart;
    DownloadEngine engine;
    PaperDownload download(&engine, order);
    bool pdfAskedBeforeThePath = false;
    // The answer is held back until the PDF is requested, for a second at most. With an early
    // start the request comes during the wait; without one the whole second passes and the flag
    // stays false.
    const Told told = runToEnd(download, [&] {
        pdfAskedBeforeThePath =
            QTest::qWaitFor([&] { return site.mirror.requestedPaths().contains(pdfPath); }, 1000);
        return chosen ? path : QString();
    });
    // Asked once, and with a suggested name only: the path given back ends in chosen.pdf, and the
    // paper lands there.
    QCOMPARE(told.namesAsked, QStringList{QStringLiteral("paper.pdf")});
    QCOMPARE(pdfAskedBeforeThePath, earlyStart);
    QCOMPARE(told.saved, chosen);
    if (!chosen)
        QCOMPARE(told.failure, Failure{FailureKind::NoPathChosen});
    QCOMPARE(readFile(path), chosen ? paper : QByteArray("<unreadable>"));
    QCOMPARE(MirrorSession::earlyFilesLeft(), QStringList());
    // The condition reads (chosen || earlyStart) ? 1 : 0, which is 1 in all three rows: a paper
    // fetched ahead of the path is not requested again once the path is known.
    QCOMPARE(site.mirror.requestedPaths().count(pdfPath), chosen || earlyStart ? 1 : 0);
}

void TestPaperDownload::unwritablePathTriesNoOtherMirror()
{
    // The user's own folder is missing: another mirror's paper would not land either.
    Site a, b;
    a.serve(Answer::Paper, m_closedPort);
    b.serve(Answer::Paper, m_closedPort);
    QTemporaryDir folder;
    PaperDownload::Order order;
    order.doi = doi;
    order.mirrors = QStringList{a.address, b.address, b.address};
    order.everyMirror = true;
    order.path = folder.filePath(QStringLiteral("gone/paper.pdf"));
    DownloadEngine engine;
    PaperDownload download(&engine, order);
    const Told told = runToEnd(download);
    QCOMPARE(told.saved, false);
    // Equal although the expected failure has no detail and the received one must have some: the
    // comparison leaves the detail out, so it is checked by itself below.
    QCOMPARE(told.failure, Failure{FailureKind::FolderMissing});
    QCOMPARE(told.stage, PaperDownload::Stage::Path);
    QVERIFY(!told.failure.detail.isEmpty());
    QVERIFY(!b.asked());
    QVERIFY(!a.mirror.requestedPaths().contains(pdfPath));
}

void TestPaperDownload::stoppedMidTransfer()
{
    Site site;
    site.serve(Answer::Paper, m_closedPort);
    // Replaces the PDF route that serve() has just set. Sent in chunks of 16 * 1024 bytes, the
    // paper is still on its way when the stop comes.
    site.mirror.setRoute(pdfPath, inChunks(paper, 16 * 1024, 100));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("paper.pdf"));
    writeFile(path, userFile);
    PaperDownload::Order order;
    order.doi = doi;
    order.mirrors = QStringList{site.address, site.address, site.address};
    order.everyMirror = true;
    order.path = path;
    DownloadEngine engine;
    PaperDownload download(&engine, order);
    qint64 received = 0;
    // Stopping waits for a report above zero bytes, so that part of the paper has arrived and
    // there is something to clean up.
    connect(&download, &PaperDownload::progress, this, [&](qint64 bytes, qint64, double) {
        received = bytes;
        if (bytes > 0)
            download.stop();
    });
    const Told told = runToEnd(download);
    QVERIFY(received > 0);
    QCOMPARE(told.saved, false);
    QCOMPARE(told.failure, Failure{FailureKind::Stopped});
    QCOMPARE(told.mirrorsFailed, QStringList()); // a stop is no mirror's fault
    QCOMPARE(readFile(path), userFile);
    // The folder is listed only once the engine is idle, so that a transfer still ending is not
    // mistaken for a file left behind.
    QVERIFY(QTest::qWaitFor([&] { return !engine.isBusy(); }, 5000));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("paper.pdf")});
}

QTEST_GUILESS_MAIN(TestPaperDownload)
#include "tst_paperdownload.moc"
