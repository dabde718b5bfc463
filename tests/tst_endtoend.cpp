#include "expectedboxes.h"
#include "lintavotestpeer.h"
#include "mirrorsession.h"
#include "testpaper.h"
#include "windowparts.h"

#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>

using Peer = LintavoTestPeer;

// How the article page fails to come.
enum class PageFault { NotFound, Refused, NeverAnswers, Untrusted };
// Lets a QVariant carry the enum, which addColumn() and QFETCH need for a column of this type.
Q_DECLARE_METATYPE(PageFault)

namespace {
QByteArray fill(QByteArray text, const TestMirror &mirror)
{
    return text.replace("{BASE}", mirror.baseUrl().toUtf8())
        .replace("{PORT}", QByteArray::number(mirror.port()));
}
} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void mainPath_data();
    void mainPath();
    void notTheViewer_data();
    void notTheViewer();
    void pageFaults_data();
    void pageFaults();
    void sameDoiAgain();
    void pageOutlivesItsAttempt();
    void twoTransfers_data();
    void twoTransfers();
    void closeWhileWaiting();
    void closeDuringTransfer();

private:
    void checkAttemptEnd(const MirrorSession &s, const QString &path, const SeenModal &box,
                         bool saved);
};

void TestEndToEnd::initTestCase()
{
    // Without this the mirrors' certificates would be refused and pages would fail as in the row
    // for an untrusted one. Qt Test runs this slot first and skips the others if it fails.
    QVERIFY(TestMirror::trustTestAuthority());
}

void TestEndToEnd::mainPath_data()
{
    QTest::addColumn<QByteArray>("address"); // the src value, as written in the page
    QTest::addColumn<QByteArray>("pdfPath"); // what the mirror is asked for
    QTest::addColumn<QString>("suggested");

    const QByteArray files = "/files/paper.pdf";
    const QString name = QStringLiteral("paper.pdf");
    QTest::newRow("absolute, with fragment")
        << QByteArray("{BASE}files/paper.pdf#view=FitH") << files << name;
    QTest::newRow("scheme-relative, with fragment")
        << QByteArray("//127.0.0.1:{PORT}/files/paper.pdf#view=FitH") << files << name;
    QTest::newRow("absolute, no fragment") << QByteArray("{BASE}files/paper.pdf") << files << name;
    QTest::newRow("scheme-relative, no fragment")
        << QByteArray("//127.0.0.1:{PORT}/files/paper.pdf") << files << name;
    // The quote inside the text closes the src value, so the link has to end there and class
    // becomes an attribute of its own.
    QTest::newRow("another attribute after the value")
        << QByteArray("{BASE}files/paper.pdf' class='pdf") << files << name;
    // The reference &amp; is turned into a plain & before sending. The fragment is dropped, and
    // the suggested name stops before the question mark.
    QTest::newRow("query kept and sent, references decoded")
        << QByteArray("{BASE}files/paper.pdf?token=a1&amp;s=2#view=FitH")
        << QByteArray("/files/paper.pdf?token=a1&s=2") << name;
    // The mirror speaks TLS on this port, so it can be reached only if the scheme is changed and
    // the port kept.
    QTest::newRow("http becomes https on the same port")
        << QByteArray("http://127.0.0.1:{PORT}/files/paper.pdf") << files << name;
    QTest::newRow("absolute path on the page's host")
        << QByteArray("/files/paper.pdf") << files << name;
    // Resolved against the page's own address: its last segment gives way, which leaves /10.1038/
    // in front.
    QTest::newRow("relative to the page")
        << QByteArray("files/paper.pdf") << QByteArray("/10.1038/files/paper.pdf") << name;
    // The second // is part of the path, so localhost:1 must not be taken for a host.
    QTest::newRow("a path holding // stays on the host")
        << QByteArray("{BASE}a//localhost:1/paper.pdf") << QByteArray("/a//localhost:1/paper.pdf")
        << name;
    // The request keeps %20 as written in the link; only the name offered to the user is decoded.
    QTest::newRow("encoded name decoded")
        << QByteArray("{BASE}files/my%20paper.pdf") << QByteArray("/files/my%20paper.pdf")
        << QStringLiteral("my paper.pdf");
    // The path ends in a slash, so there is no last segment to take a name from.
    QTest::newRow("no name in the link: the fallback")
        << QByteArray("{BASE}files/") << QByteArray("/files/") << name;
    // A leading dot hides a file on Unix systems, so it is taken off, and .pdf is added:
    // .bash_profile is offered as bash_profile.pdf.
    QTest::newRow("a hidden name offered visible, as a PDF")
        << QByteArray("{BASE}files/.bash_profile") << QByteArray("/files/.bash_profile")
        << QStringLiteral("bash_profile.pdf");
    // %E2%80%AE is the override character U+202E in UTF-8. It shows what follows reversed, so this
    // name would look like paperexe.pdf while ending in .exe. Without it the name is paperfdp.exe,
    // and the extension is then replaced.
    QTest::newRow("a right-to-left override taken out, the extension made .pdf")
        << QByteArray("{BASE}files/paper%E2%80%AEfdp.exe")
        << QByteArray("/files/paper%E2%80%AEfdp.exe") << QStringLiteral("paperfdp.pdf");
}

void TestEndToEnd::mainPath()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, pdfPath);
    QFETCH(QString, suggested);

    MirrorSession s;
    const QByteArray page = MirrorSession::articlePage(fill(address, s.mirror));
    // Pieces of 40 bytes can cut the link in two, so it has to be found across the borders of
    // chunks.
    s.mirror.setRoute(pagePath, inChunks(page, 40));
    // Several pieces with pauses between them give the progress bar values on the way, which the
    // end of this test counts.
    s.mirror.setRoute(pdfPath, inChunks(paper, 64 * 1024, 150));
    const QString path = s.savePath(QStringLiteral("paper.pdf"));
    // The file is saved as paper.pdf in each row, whatever name was suggested; the suggestion is
    // compared separately.
    s.driver.answerSaveDialog(path);
    QList<int> bar;
    connect(progressBar(*s.window), &QProgressBar::valueChanged, [&](int v) { bar << v; });

    s.download(doi);
    QVERIFY(s.waitForEnd());
    QCOMPARE(s.driver.suggestedNames(), QStringList{suggested});
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{savedBox()});
    // Where it is, in full, as the platform writes a path.
    QCOMPARE(s.driver.boxes().first().informative,
             QStringLiteral("文件保存在：") + QDir::toNativeSeparators(path));
    QCOMPARE(s.mirror.requestedPaths(), (QList<QByteArray>{pagePath, pdfPath}));
    QCOMPARE(readFile(path), paper);
    QCOMPARE(s.filesInFolder(), QStringList{QStringLiteral("paper.pdf")});
    QCOMPARE(progressBar(*s.window)->value(), 100);
    // The bar may never step back, and more than two changes show that it moved through values in
    // between instead of jumping to 100.
    QVERIFY(std::is_sorted(bar.begin(), bar.end()));
    QVERIFY(bar.size() > 2);
}

void TestEndToEnd::notTheViewer_data()
{
    QTest::addColumn<QByteArray>("page"); // {BASE} for the mirror
    QTest::addColumn<QList<QByteArray>>("asked");
    QTest::addColumn<bool>("saved");

    const QByteArray viewer = "<iframe src='{BASE}files/paper.pdf' id='pdf'></iframe>\n";
    const QByteArray banner = "<iframe src='{BASE}ad/banner.html' class='pdf-promo'></iframe>\n";
    QTest::newRow("a commented old viewer before the real one")
        << "<!-- <iframe src='{BASE}old/paper.pdf' id='pdf'> -->\n" + viewer
        << QList<QByteArray>{pagePath, pdfPath} << true;
    QTest::newRow("a banner before the viewer: the viewer's PDF first")
        << banner + "<p>Abstract</p>\n" + viewer << QList<QByteArray>{pagePath, pdfPath} << true;
    QTest::newRow("an advertisement that answers 404 before the viewer")
        << "<iframe class=\"pdf-promo\" src=\"{BASE}ad/missing.html\"></iframe>\n" + viewer
        << QList<QByteArray>{pagePath, pdfPath} << true;
    QTest::newRow("a banner before a viewer whose address names no PDF")
        << banner + "<iframe src='{BASE}view?id=7' id='pdf'></iframe>\n"
        << QList<QByteArray>{pagePath, "/ad/banner.html", "/view?id=7"} << true;
    QTest::newRow("three banners: two more tried, then given up")
        << banner + banner + banner + viewer
        << QList<QByteArray>{pagePath, "/ad/banner.html", "/ad/banner.html", "/ad/banner.html"}
        << false;
    QTest::newRow("a first link that answers 404: the one after it")
        << "<iframe src='{BASE}gone/paper.pdf' id='pdf'></iframe>\n" + viewer
        << QList<QByteArray>{pagePath, "/gone/paper.pdf", pdfPath} << true;
    QTest::newRow("a first link that answers 410: the one after it")
        << "<iframe src='{BASE}removed/paper.pdf' id='pdf'></iframe>\n" + viewer
        << QList<QByteArray>{pagePath, "/removed/paper.pdf", pdfPath} << true;
    QTest::newRow("a first link that fails otherwise is not passed over")
        << "<iframe src='{BASE}busy/paper.pdf' id='pdf'></iframe>\n" + viewer
        << QList<QByteArray>{pagePath, "/busy/paper.pdf"} << false;
}

void TestEndToEnd::notTheViewer()
{
    // Markup that matches, and is not the viewer: never taken, or passed over
    // when its address answers with a page instead of a PDF.
    QFETCH(QByteArray, page);
    QFETCH(QList<QByteArray>, asked);
    QFETCH(bool, saved);

    MirrorSession s;
    s.mirror.setRoute(pagePath, inChunks(page.replace("{BASE}", s.pdfUrl("")), 7));
    s.mirror.setRoute(pdfPath, MirrorRoute::body(paper));
    s.mirror.setRoute("/old/paper.pdf", MirrorRoute::body(pdfBody(2000)));
    s.mirror.setRoute("/ad/banner.html", MirrorRoute::body("<html><body>Subscribe!</body></html>"));
    s.mirror.setRoute("/gone/paper.pdf", MirrorRoute::body("<html>not found</html>", 404));
    s.mirror.setRoute("/ad/missing.html", MirrorRoute::body("<html>not found</html>", 404));
    s.mirror.setRoute("/removed/paper.pdf", MirrorRoute::body("<html>gone</html>", 410));
    s.mirror.setRoute("/busy/paper.pdf", MirrorRoute::body("<html>busy</html>", 503));
    s.mirror.setRoute("/view?id=7", MirrorRoute::body(paper));
    const QString path = s.placeUserFile();
    QVERIFY(s.downloadToEnd(path));
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{saved ? savedBox() : transferFailedBox()});
    QCOMPARE(s.mirror.requestedPaths(), asked);
    QCOMPARE(readFile(path), saved ? paper : userFile);
    QCOMPARE(s.filesInFolder(), QStringList{QStringLiteral("paper.pdf")});
}

void TestEndToEnd::pageFaults_data()
{
    QTest::addColumn<PageFault>("fault");
    QTest::newRow("page 404 without the element") << PageFault::NotFound;
    QTest::newRow("connection refused") << PageFault::Refused;
    QTest::newRow("page that never answers") << PageFault::NeverAnswers;
    QTest::newRow("page with an untrusted certificate") << PageFault::Untrusted;
}

void TestEndToEnd::pageFaults()
{
    QFETCH(PageFault, fault);

    MirrorSession s;
    TestMirror untrusted;
    QVERIFY(untrusted.listen(TestMirror::Certificate::Untrusted));
    // Both would serve the paper: only the page's failure keeps it out.
    const QByteArray page = MirrorSession::articlePage(s.pdfUrl("files/paper.pdf#view=FitH"));
    for (TestMirror *m : {&s.mirror, &untrusted})
        m->setRoute(pdfPath, inChunks(paper, 32 * 1024));
    // Only NotFound leaves the page without a route. Otherwise the session's mirror serves a good
    // page, so an attempt that wrongly went there instead of to the site set below would succeed
    // and be noticed.
    if (fault != PageFault::NotFound)
        s.mirror.setRoute(pagePath, MirrorRoute::body(page));
    switch (fault) {
    case PageFault::NotFound:
        break; // the mirror knows no such page
    // Listening yields a free port, and leaving the block closes it again. Nothing listens on that
    // port afterwards, so the connection is refused.
    case PageFault::Refused: {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        Peer::setWebSite(*s.window,
                         QStringLiteral("https://127.0.0.1:%1/").arg(closed.serverPort()));
        break;
    }
    // Replaces the good page set above for the same path.
    case PageFault::NeverAnswers: {
        MirrorRoute never;
        never.neverAnswer = true;
        s.mirror.setRoute(pagePath, never);
        break;
    }
    case PageFault::Untrusted:
        untrusted.setRoute(pagePath, MirrorRoute::body(page));
        Peer::setWebSite(*s.window, untrusted.baseUrl());
        break;
    }

    const QString path = s.placeUserFile();
    QVERIFY(s.downloadToEnd(path));
    checkAttemptEnd(s, path, pageFailedBox(), false);
    // A failed check inside the helper returns from the helper only, so the caller has to ask for
    // it.
    if (QTest::currentTestFailed())
        return;
    // Giving up must also close the connection on which the mirror still owes its answer.
    if (fault == PageFault::NeverAnswers)
        QVERIFY(QTest::qWaitFor([&] { return s.mirror.openConnections() == 0; }, 5000));
}

// Common checks for the end of an attempt. It expects a file of the user's at the path beforehand:
// without a save that file must be unchanged, and in both cases it must be the only one in the
// folder, with no temporary file beside it.
void TestEndToEnd::checkAttemptEnd(const MirrorSession &s, const QString &path,
                                   const SeenModal &box, bool saved)
{
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{box});
    QCOMPARE(readFile(path), saved ? paper : userFile);
    QCOMPARE(s.filesInFolder(), QStringList{QStringLiteral("paper.pdf")});
    QCOMPARE(progressBar(*s.window)->value(), saved ? 100 : 0);
    QVERIFY(downloadButton(*s.window)->isEnabled());
    // More than one manager would mean that attempts create their own and leave them with the
    // window.
    QVERIFY(s.window->findChildren<QNetworkAccessManager *>().size() <= 1);
    // An attempt that gave up leaves no request behind.
    QVERIFY(QTest::qWaitFor([&] { return !engineOf(*s.window)->isBusy(); }, 5000));
}

void TestEndToEnd::sameDoiAgain()
{
    // Twice in a row, then once more after a cancelled save dialog: each works.
    MirrorSession s;
    s.servePaper(MirrorRoute::body(paper));
    // The empty name stands for a cancelled dialog.
    const QStringList names{QStringLiteral("first.pdf"), QStringLiteral("second.pdf"), QString(),
                            QStringLiteral("third.pdf")};
    for (const QString &name : names) {
        if (name.isEmpty())
            s.driver.cancelSaveDialog();
        else
            s.driver.answerSaveDialog(s.savePath(name));
        // Counted before the download, because download() can return while the paper is still
        // coming and its box appears later.
        const int boxesBefore = s.driver.boxes().size();
        s.download(doi);
        if (!name.isEmpty()) {
            QVERIFY(s.driver.waitForBoxes(boxesBefore + 1));
            QCOMPARE(s.driver.boxes().last(), savedBox());
            QCOMPARE(readFile(s.savePath(name)), paper);
        }
    }
    // The suggestion comes from the link, so it is the same all four times, whatever name the file
    // was saved under.
    QCOMPARE(s.driver.suggestedNames(),
             QVector<QString>(names.size(), QStringLiteral("paper.pdf")).toList());
    // Four dialogs but three boxes, as the cancelled one brings none.
    QCOMPARE(s.driver.boxes().size(), 3);
    QCOMPARE(s.window->findChildren<QNetworkAccessManager *>().size(), 1);
}

void TestEndToEnd::pageOutlivesItsAttempt()
{
    // The first page gives its link at once and goes on for seconds; the second
    // attempt, on another mirror, must get its own link and file meanwhile.
    MirrorSession s;
    TestMirror other;
    QVERIFY(other.listen());
    const QByteArray firstPage = MirrorSession::articlePage(s.pdfUrl("files/first.pdf#v"));
    // The link to wrong.pdf follows 1.5 s after the first. The second attempt is then still
    // waiting, as its own link takes 2.5 s, so a first page that was still listened to would hand
    // it the wrong address.
    MirrorRoute lingering = MirrorRoute::body(firstPage);
    lingering.chunks << MirrorSession::articlePage(s.pdfUrl("files/wrong.pdf#v")) << "</html>";
    lingering.pauseMs = 1500;
    s.mirror.setRoute(pagePath, lingering);
    s.mirror.setRoute("/files/first.pdf", MirrorRoute::body(pdfBody(2000)));
    MirrorRoute secondPage = MirrorRoute::body("<html>");
    secondPage.chunks << MirrorSession::articlePage(other.baseUrl().toUtf8() +
                                                    "files/second.pdf#v");
    secondPage.pauseMs = 2500;
    other.setRoute("/10.1/second", secondPage);
    other.setRoute("/files/second.pdf", MirrorRoute::body(paper));

    s.driver.answerSaveDialog(s.savePath(QStringLiteral("first.pdf")));
    s.download(doi);
    // The first download has to be finished before the site is changed, so that only its page is
    // still open.
    QVERIFY(s.driver.waitForBoxes(1));
    Peer::setWebSite(*s.window, other.baseUrl());
    s.driver.answerSaveDialog(s.savePath(QStringLiteral("second.pdf")));
    s.download(QStringLiteral("10.1/second"));
    QVERIFY(s.driver.waitForBoxes(2));
    QCOMPARE(s.driver.suggestedNames(),
             (QStringList{QStringLiteral("first.pdf"), QStringLiteral("second.pdf")}));
    QCOMPARE(s.driver.boxes(), (QList<SeenModal>{savedBox(), savedBox()}));
    // Relies on pdfBody() giving the same bytes each time for the same size.
    QCOMPARE(readFile(s.savePath(QStringLiteral("first.pdf"))), pdfBody(2000));
    QCOMPARE(readFile(s.savePath(QStringLiteral("second.pdf"))), paper);
    QVERIFY(!s.mirror.requestedPaths().contains("/files/wrong.pdf"));
}

void TestEndToEnd::twoTransfers_data()
{
    QTest::addColumn<bool>("samePath");
    QTest::newRow("to the same path: the newer one alone writes it") << true;
    QTest::newRow("to different paths: side by side") << false;
}

void TestEndToEnd::twoTransfers()
{
    // A slow first paper is still coming when a second, quick one starts.
    QFETCH(bool, samePath);
    MirrorSession s;
    const QByteArray slowPaper = pdfBody(200 * 1024);
    s.mirror.setRoute("/10.1/slow",
                      MirrorRoute::body(MirrorSession::articlePage(s.pdfUrl("files/slow.pdf"))));
    s.mirror.setRoute("/10.1/quick",
                      MirrorRoute::body(MirrorSession::articlePage(s.pdfUrl("files/quick.pdf"))));
    // Ten pieces of 20 KiB at 150 ms take about 1.5 s, long enough for the quick paper to start
    // and finish in between.
    s.mirror.setRoute("/files/slow.pdf", inChunks(slowPaper, 20 * 1024, 150));
    s.mirror.setRoute("/files/quick.pdf", MirrorRoute::body(paper));
    const QString first = s.placeUserFile();
    const QString second = samePath ? first : s.savePath(QStringLiteral("other.pdf"));
    s.driver.answerSaveDialog(first);
    s.download(QStringLiteral("10.1/slow"));
    s.driver.answerSaveDialog(second);
    s.download(QStringLiteral("10.1/quick"));
    // Both replies gone: the slow one too has ended, or was stopped.
    QVERIFY(s.waitForEnd(samePath ? 1 : 2));

    QCOMPARE(s.driver.boxes(), QVector<SeenModal>(samePath ? 1 : 2, savedBox()).toList());
    // With one path this also shows that the slow paper did not write over the newer one.
    QCOMPARE(readFile(second), paper);
    if (!samePath)
        QCOMPARE(readFile(first), slowPaper);
    // Being replaced has a trace line of its own and must not be reported as a failure.
    QCOMPARE(s.trace.startingWith(QStringLiteral("PDF下载已由同一文件的新下载取代")).size(),
             samePath ? 1 : 0);
    QCOMPARE(s.trace.startingWith(QStringLiteral("PDF下载失败：")).size(), 0);
    QCOMPARE(s.filesInFolder().size(), samePath ? 1 : 2); // no temporary file left
    // The bar follows the newest transfer, which is done.
    QCOMPARE(progressBar(*s.window)->value(), 100);
}

void TestEndToEnd::closeWhileWaiting()
{
    MirrorSession s;
    MirrorRoute never;
    never.neverAnswer = true;
    s.mirror.setRoute(pagePath, never);
    // Started from inside exec(), because the page never answers: called before exec(), download()
    // would wait there and the application's loop would not be running yet.
    QTimer::singleShot(0, s.window.get(), [&] { s.download(doi); });
    // Queued, so that the window closes from the event loop and not in the middle of the mirror's
    // signal.
    connect(&s.mirror, &TestMirror::requestReceived, s.window.get(), &QWidget::close,
            Qt::QueuedConnection);
    // Returns only if closing the last window ends the program although the wait for the page is
    // nested inside this loop.
    QCOMPARE(qApp->exec(), 0);
    // No paper is being transferred yet, so closing asks no question, unlike in
    // closeDuringTransfer().
    QVERIFY(s.driver.seen().isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return s.mirror.openConnections() == 0; }, 5000));
}

void TestEndToEnd::closeDuringTransfer()
{
    MirrorSession s;
    s.servePaper(inChunks(paper, 16 * 1024, 100));
    const QString path = s.placeUserFile();
    // Closed once the transfer is under way, as often as the reports come:
    // asked once, and Yes given.
    s.watch->onProgress([&](qint64 received, qint64) {
        // A report of zero bytes does not count as under way. The zero timer closes the window
        // after the report's handler has returned.
        if (received > 0)
            QTimer::singleShot(0, s.window.get(), &QWidget::close);
    });
    QTimer::singleShot(0, s.window.get(), [&] { s.downloadTo(path); });
    QCOMPARE(qApp->exec(), 0);
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{quitQuestionBox()});
    // Part of the paper had already come, yet the user's file is untouched: quitting counts as a
    // download that was not saved.
    QCOMPARE(readFile(path), userFile);
    QCOMPARE(s.filesInFolder(), QStringList{QStringLiteral("paper.pdf")});
    QVERIFY(QTest::qWaitFor([&] { return s.mirror.openConnections() == 0; }, 5000));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
