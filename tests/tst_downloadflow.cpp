#include "expectedboxes.h"
#include "lintavotestpeer.h"
#include "logic/doi.h"
#include "logic/failure.h"
#include "mirrorsession.h"
#include "settings/sites.h"
#include "settings/usersettings.h"
#include "testpaper.h"
#include "testsettings.h"
#include "windowparts.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using Peer = LintavoTestPeer;

// From the click to the save dialog, and the site selector.
class TestDownloadFlow : public QObject {
    Q_OBJECT

private slots:
    void badInput_data();
    void badInput();
    void siteCycle();
    void pageAddress_data();
    void pageAddress();
    void buttonsDuringAttempt();
    void endsAtOnceWhenPageEndsWithoutLink();
    void waitDeliversEvents();
    void cancelledSaveDialog();
    void paperComesDuringTheDialog_data();
    void paperComesDuringTheDialog();
    void cacheFolderNotTheUsersOwn_data();
    void cacheFolderNotTheUsersOwn();
    void connectsAheadOfTheClick();
    void olderBoxDoesNotHoldNewerAttempt();
    void windowDeletedMidAttempt_data();
    void windowDeletedMidAttempt();
    void busyCursorWhileWaiting_data();
    void busyCursorWhileWaiting();
    void escJustAfterTheRename();
    void closeQuestionGoesWithTheLastTransfer();
    void nextSiteFromTheFailureBox_data();
    void nextSiteFromTheFailureBox();
};

void TestDownloadFlow::badInput_data()
{
    QTest::addColumn<QString>("doi");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QString>("why"); // under the box's text

    QTest::newRow("empty") << QString() << "critical"
                           << "critical" << QStringLiteral("Doi输入为空，请重新输入") << QString()
                           << QString();
    const QString formatText = QStringLiteral("请按下列格式重新输入:\n 10.1038/ng.3596");
    const QString formatTrace = QStringLiteral("Doi输入格式错误,请重新输入");
    const QString notADoi = QStringLiteral("这不是 Doi 号：Doi 以 10. 开头，如 10.1038/ng.3596");
    QTest::newRow("no slash") << "ng.3596"
                              << "information" << QStringLiteral("Doi格式输入错误") << formatText
                              << formatTrace << notADoi;
    QTest::newRow("space inside, no DOI") << "10.1/ng 3596"
                                          << "information" << QStringLiteral("Doi格式输入错误")
                                          << formatText << formatTrace << notADoi;
    QTest::newRow("a sentence with no DOI") << "see the paper on ng.3596, page 2"
                                            << "information" << QStringLiteral("Doi格式输入错误")
                                            << formatText << formatTrace << notADoi;
    QTest::newRow("a publisher's link with no DOI")
        << "https://www.cell.com/cell/fulltext/S0092-8674(20)30001-1"
        << "information" << QStringLiteral("Doi格式输入错误") << formatText << formatTrace
        << notADoi;
    // What is read of the field is checked: white space alone reads as nothing.
    QTest::newRow("only spaces") << "   "
                                 << "critical"
                                 << "critical" << QStringLiteral("Doi输入为空，请重新输入")
                                 << QString() << QString();
    QTest::newRow("only a prefix")
        << "doi:"
        << "critical"
        << "critical" << QStringLiteral("Doi输入为空，请重新输入") << QString() << QString();
    QTest::newRow("only invisible characters and a full-width space")
        << "\u200b\u3000\ufeff"
        << "critical"
        << "critical" << QStringLiteral("Doi输入为空，请重新输入") << QString() << QString();
}

void TestDownloadFlow::badInput()
{
    QFETCH(QString, doi);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, trace);
    QFETCH(QString, why);

    MirrorSession s;
    bool disabledDuringBox = false;
    s.driver.setBeforeAnswer([&] {
        disabledDuringBox =
            !downloadButton(*s.window)->isEnabled() && !switchSiteButton(*s.window)->isEnabled();
    });
    s.download(doi);
    QCOMPARE(s.driver.boxes().size(), 1);
    const SeenModal box = s.driver.boxes().first();
    QCOMPARE(box.kind, kind);
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QCOMPARE(box.buttons, QStringList{QStringLiteral("Ok")});
    QCOMPARE(box.informative, why);
    QVERIFY(disabledDuringBox);
    QVERIFY(downloadButton(*s.window)->isEnabled());
    QVERIFY(switchSiteButton(*s.window)->isEnabled());
    QVERIFY(!engineOf(*s.window)->isBusy());
    QVERIFY(s.mirror.requestedPaths().isEmpty());
    if (!trace.isEmpty())
        QVERIFY(s.trace.contains(trace));
}

void TestDownloadFlow::siteCycle()
{
    // The selection is remembered: in a folder of this test's own, so that the
    // next run starts on A again.
    QTemporaryDir settings;
    useSettingsFolder(settings.path());
    // Goes back to the run's common folder even when a failed check returns early. Being declared
    // after the temporary folder, the guard runs before that folder is deleted, and the window,
    // declared later still, is gone before both.
    const auto restore =
        qScopeGuard([] { useSettingsFolder(qEnvironmentVariable("LINTAVO_TEST_SETTINGS")); });
    // Built only after the folder was switched, so that nothing is remembered and the first site
    // is the one selected.
    lintavo w;
    ModalDriver driver;
    const QStringList sites = siteBaseUrls();
    QCOMPARE(Peer::webSite(w), sites.at(0));
    QStringList selected;
    // Four clicks over three sites give the indices 1, 2, 0, 1: the third click shows the wrap to
    // the first site, the fourth that the cycle goes on from there.
    for (int click = 0; click < 4; ++click) {
        switchSiteButton(w)->click();
        selected << Peer::webSite(w);
    }
    QCOMPARE(selected, (QStringList{sites.at(1), sites.at(2), sites.at(0), sites.at(1)}));
    QStringList texts;
    for (const SeenModal &box : driver.boxes()) {
        QCOMPARE(box.kind, QStringLiteral("information"));
        QCOMPARE(box.title, QStringLiteral("站点切换"));
        QCOMPARE(box.buttons, QStringList{QStringLiteral("Ok")});
        texts << box.text;
    }
    QCOMPARE(texts,
             (QStringList{QStringLiteral("已切换至站点 B"), QStringLiteral("已切换至站点 C"),
                          QStringLiteral("已切换至站点 A"), QStringLiteral("已切换至站点 B")}));
}

void TestDownloadFlow::pageAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("doi"); // as read
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("usual DOI") << "10.1038/ng.3596"
                               << "10.1038/ng.3596" << QByteArray("/10.1038/ng.3596");
    QTest::newRow("query") << "10.1/a?b=c"
                           << "10.1/a?b=c" << QByteArray("/10.1/a?b=c");
    QTest::newRow("fragment is not sent") << "10.1/a#frag"
                                          << "10.1/a#frag" << QByteArray("/10.1/a");
    QTest::newRow("pasted resolver address") << "https://doi.org/10.1/x"
                                             << "10.1/x" << QByteArray("/10.1/x");
    QTest::newRow("pasted doi: link") << "DOI:10.1/x"
                                      << "10.1/x" << QByteArray("/10.1/x");
    QTest::newRow("spaces around, a sentence's period")
        << " 10.1038/ng.3596. "
        << "10.1038/ng.3596" << QByteArray("/10.1038/ng.3596");
    QTest::newRow("escaped parentheses") << "http://dx.doi.org/10.1002/%28SICI%291"
                                         << "10.1002/(SICI)1" << QByteArray("/10.1002/(SICI)1");
    QTest::newRow("the first DOI of a pasted sentence")
        << "see https://doi.org/10.1038/ng.3596 for the data, and 10.1126/science.aaf2403."
        << "10.1038/ng.3596" << QByteArray("/10.1038/ng.3596");
    QTest::newRow("full-width colon and full stop")
        << "DOI：10.1007/s00134-020-05991-x。"
        << "10.1007/s00134-020-05991-x" << QByteArray("/10.1007/s00134-020-05991-x");
    QTest::newRow("broken across a line, as copied from a PDF")
        << "10.1016/j.cell.\n2020.01.001"
        << "10.1016/j.cell.2020.01.001" << QByteArray("/10.1016/j.cell.2020.01.001");
    QTest::newRow("a publisher's link")
        << "https://onlinelibrary.wiley.com/doi/10.1002/anie.201915678"
        << "10.1002/anie.201915678" << QByteArray("/10.1002/anie.201915678");
}

void TestDownloadFlow::pageAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, doi);
    QFETCH(QByteArray, path);

    MirrorSession s;
    s.download(typed);
    QVERIFY(s.trace.contains(QStringLiteral("input Doi ID : \"%1\"").arg(doi)));
    // The field shows the DOI asked for where one was found in the text, else the text.
    QCOMPARE(doiEdit(*s.window)->text(), findDois(typed).isEmpty() ? typed : doi);
    QCOMPARE(s.mirror.requestedPaths(), QList<QByteArray>{path});
    QVERIFY(s.trace.contains(
        QStringLiteral("初始Doi提交返回页面url QUrl(\"%1\")").arg(s.mirror.baseUrl() + doi)));
    QVERIFY(
        s.trace.contains(QStringLiteral("pageURL :  QUrl(\"%1\")").arg(s.mirror.baseUrl() + doi)));
}

void TestDownloadFlow::buttonsDuringAttempt()
{
    MirrorSession s;
    // The page comes in two chunks with 400 ms between them, so it is still unfinished when the
    // handler below looks at the window.
    MirrorRoute slowPage = MirrorRoute::body("<html>");
    slowPage.chunks << "no element here</html>";
    slowPage.pauseMs = 400;
    s.mirror.setRoute("/10.1/slow", slowPage);
    bool disabledWhileWaiting = false;
    // While the mirror holds the page back.
    connect(&s.mirror, &TestMirror::requestReceived, s.window.get(), [&] {
        // Only the two buttons are locked; the input field stays usable. isFetchingPage() makes
        // sure that the look is taken during the wait for the page and not in a later phase.
        disabledWhileWaiting =
            !downloadButton(*s.window)->isEnabled() && !switchSiteButton(*s.window)->isEnabled() &&
            doiEdit(*s.window)->isEnabled() && engineOf(*s.window)->isFetchingPage();
    });
    s.download(QStringLiteral("10.1/slow"));
    QVERIFY(disabledWhileWaiting);
    QVERIFY(downloadButton(*s.window)->isEnabled());
    QVERIFY(switchSiteButton(*s.window)->isEnabled());
}

void TestDownloadFlow::endsAtOnceWhenPageEndsWithoutLink()
{
    // The page is a 404 without the element: the attempt ends at the step in
    // which the page ended, not after 200 of them.
    MirrorSession s;
    // A step of the wait traces one line with this beginning, so counting the lines counts the
    // steps.
    const QString step = QStringLiteral("重复次数： ");
    // Counted when the page ends, however long that took on this machine.
    int stepsBeforeEnd = -1;
    // The page's request comes into being inside download(), so the hook is set beforehand. It
    // takes the count at the moment the request reports its failure.
    s.watch->onPage([&](PageRequest *page) {
        connect(page, &PageRequest::failed, s.window.get(),
                [&] { stepsBeforeEnd = s.trace.startingWith(step).size(); });
    });
    s.download(QStringLiteral("10.1038/ng.3596"));
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{pageFailedBox()});
    // Still -1 if the page never reported a failure; the comparison below would then expect 0
    // steps and mean nothing.
    QVERIFY(stepsBeforeEnd >= 0);
    // With 7 lines traced when the page ended, 8 are expected: the running step still writes its
    // line, and no further step follows.
    QCOMPARE(s.trace.startingWith(step).size(), stepsBeforeEnd + 1);
    QVERIFY(downloadButton(*s.window)->isEnabled());
    QVERIFY(s.driver.suggestedNames().isEmpty());
}

void TestDownloadFlow::waitDeliversEvents()
{
    lintavo w;
    bool timerFired = false;
    bool queuedCallRan = false;
    // Both the timer and the queued call need a running event loop. They show that the wait keeps
    // one turning instead of putting the thread to sleep, which would freeze the window.
    QTimer::singleShot(20, &w, [&] { timerFired = true; });
    QMetaObject::invokeMethod(
        &w, [&] { queuedCallRan = true; }, Qt::QueuedConnection);
    QElapsedTimer clock;
    clock.start();
    // Called by name through the meta-object system, which also fails the check if no such method
    // is found. Window and caller share a thread, so the call is direct and returns only after the
    // wait.
    QVERIFY(QMetaObject::invokeMethod(&w, "setTimer", Q_ARG(int, 300)));
    QVERIFY2(clock.elapsed() >= 300, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(timerFired);
    QVERIFY(queuedCallRan);
}

void TestDownloadFlow::cancelledSaveDialog()
{
    MirrorSession s;
    // The fragment behind the file name must not reach the suggestion, which is plain c.pdf.
    s.mirror.setRoute("/10.1/c", MirrorRoute::body(MirrorSession::articlePage(
                                     s.pdfUrl("files/c.pdf#view=FitH"))));
    s.driver.cancelSaveDialog();
    s.download(QStringLiteral("10.1/c"));
    QCOMPARE(s.driver.suggestedNames(), QStringList{QStringLiteral("c.pdf")});
    // Cancelling is the user's choice and not a failure, so it is traced but no box is shown.
    QVERIFY(s.driver.boxes().isEmpty());
    QVERIFY(s.trace.contains(QStringLiteral("file open error")));
    // The paper was asked for while the dialog was open, and let go with it.
    QCOMPARE(s.mirror.requestedPaths().first(), QByteArray("/10.1/c"));
    QVERIFY(s.trace.contains(QStringLiteral("提前开始的PDF下载已停止，其文件已删除")));
    QVERIFY(downloadButton(*s.window)->isEnabled());
    QVERIFY(switchSiteButton(*s.window)->isEnabled());
    QVERIFY(s.filesInFolder().isEmpty());
    // The stopped transfer may need the event loop to wind down, so the engine is given time to
    // become idle before the early files are looked for.
    QVERIFY(QTest::qWaitFor([&] { return !engineOf(*s.window)->isBusy(); }, 5000));
    QCOMPARE(MirrorSession::earlyFilesLeft(), QStringList());
}

void TestDownloadFlow::paperComesDuringTheDialog_data()
{
    QTest::addColumn<MirrorRoute>("pdf");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("why"); // the failure box's reason
    QTest::newRow("the whole paper") << MirrorRoute::body(paper) << true << QString();
    // The expected reason is built by failureReason() and not copied as text, so a new wording
    // there needs no change here.
    QTest::newRow("a 404") << MirrorRoute::body("gone", 404) << false
                           << failureReason({FailureKind::HttpStatus, 404});
}

void TestDownloadFlow::paperComesDuringTheDialog()
{
    // The user takes their time in the dialog: the answer has come by then,
    // and its end is told as soon as they save, from one request.
    QFETCH(MirrorRoute, pdf);
    QFETCH(bool, saved);
    QFETCH(QString, why);

    MirrorSession s;
    s.servePaper(pdf);
    // A file of the user's lies at the chosen path from the start: success must replace it,
    // failure must leave it as it was.
    const QString path = s.placeUserFile();
    s.driver.answerSaveDialog(path);
    int barDuringDialog = -1;
    s.driver.setBeforeAnswer([&] {
        if (barDuringDialog >= 0) // the dialog's; not the box's after it
            return;
        // Holds the dialog open until the answer is in. A failed transfer shows it by no longer
        // running, while a complete paper waits for its place and is known by its trace line;
        // either ends the wait.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !engineOf(*s.window)->isTransferring() ||
                       s.trace.contains(QStringLiteral("PDF已全部收到，等待选择保存位置"));
            },
            10000));
        barDuringDialog = progressBar(*s.window)->value();
        QVERIFY(s.mirror.requestedPaths().contains(pdfPath)); // asked for already
        // What has been received so far is kept elsewhere: until the user saves, the old content
        // stands at the path.
        QCOMPARE(readFile(path), userFile);
    });
    s.download(doi);
    QVERIFY(s.waitForEnd());

    // The bar stays at 0 even with the whole paper received, because no place has been chosen yet.
    // A -1 would mean that the wait in the hook failed or that the hook never ran.
    QCOMPARE(barDuringDialog, 0);
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{saved ? savedBox() : transferFailedBox()});
    QCOMPARE(s.driver.boxes().first().informative,
             saved ? QStringLiteral("文件保存在：") + QDir::toNativeSeparators(path) : why);
    QCOMPARE(readFile(path), saved ? paper : userFile);
    QCOMPARE(progressBar(*s.window)->value(), saved ? 100 : 0);
    QCOMPARE(s.mirror.requestedPaths().count(pdfPath), 1);
    QCOMPARE(s.filesInFolder(), QStringList{QStringLiteral("paper.pdf")});
    QCOMPARE(MirrorSession::earlyFilesLeft(), QStringList());
}

void TestDownloadFlow::cacheFolderNotTheUsersOwn_data()
{
    QTest::addColumn<bool>("linked"); // the cache's folder a link to a shared one; else open to all
    QTest::addColumn<bool>("early");  // the paper asked for while the dialog is open
    QTest::newRow("a link to a folder anyone may write to") << true << false;
    QTest::newRow("the user's, open to all: closed, then used") << false << true;
}

void TestDownloadFlow::cacheFolderNotTheUsersOwn()
{
    // The paper is written where others could read or replace it only
    // never: it starts at the chosen path after Save instead.
#ifdef Q_OS_WIN
    QSKIP("a folder's owner and a link are Unix matters here");
#endif
    QFETCH(bool, linked);
    QFETCH(bool, early);

    const QString partial = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                            QStringLiteral("/partial");
    QDir(partial).removeRecursively();
    QFile::remove(partial);
    QTemporaryDir shared;
    QFile(shared.path()).setPermissions(QFileDevice::Permissions(0x7777));
    if (linked) {
        QVERIFY(QDir().mkpath(QFileInfo(partial).path()));
        QVERIFY(QFile::link(shared.path(), partial));
    } else {
        QVERIFY(QDir().mkpath(partial));
        QFile(partial).setPermissions(QFileDevice::Permissions(0x7777));
    }
    MirrorSession s;
    s.servePaper(MirrorRoute::body(paper));
    const QString path = s.placeUserFile();
    s.driver.answerSaveDialog(path);
    std::optional<bool> askedDuringDialog;
    s.driver.setBeforeAnswer([&] {
        if (askedDuringDialog) // the dialog's; not the box's after it
            return;
        QTest::qWait(300);
        askedDuringDialog = s.mirror.requestedPaths().contains(pdfPath);
    });
    s.download(doi);
    QVERIFY(s.waitForEnd());
    const bool wasLink = QFileInfo(partial).isSymLink();
    QFile::remove(partial); // the next test's cache is its own again

    QCOMPARE(s.driver.boxes(), QList<SeenModal>{savedBox()});
    QCOMPARE(readFile(path), paper);
    QCOMPARE(askedDuringDialog, std::optional<bool>(early));
    QCOMPARE(s.trace.startingWith(QStringLiteral("PDF未能提前开始下载：")).size(), early ? 0 : 1);
    QCOMPARE(QDir(shared.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(wasLink, linked);
    if (!linked)
        QCOMPARE(QFileInfo(partial).permissions() & QFileDevice::ReadOther, 0);
}

void TestDownloadFlow::connectsAheadOfTheClick()
{
    // Site A is connected to as the window opens, and B once it is selected.
    TestMirror a, b;
    QVERIFY(a.listen() && b.listen());
    ModalDriver driver;
    const std::unique_ptr<QSettings> settings = openUserSettings();
    // The mirrors take the places of sites A and B through the settings. This has to be done
    // before the window is built, as it connects on opening.
    settings->setValue(QStringLiteral("sites/a"), a.baseUrl());
    settings->setValue(QStringLiteral("sites/b"), b.baseUrl());
    settings->sync();
    // Fixes the start on A, whatever an earlier case left selected.
    rememberSite(0);
    // Takes out the whole sites group, both addresses with it, even after a failed check. Later
    // cases would otherwise be sent to mirrors that no longer listen.
    const auto forget = qScopeGuard([&] {
        settings->remove(QStringLiteral("sites"));
        settings->sync();
    });
    lintavo w;
    QVERIFY(QTest::qWaitFor([&] { return a.encryptedConnections() == 1; }, 10000));
    // B must not be contacted before it is selected.
    QCOMPARE(b.openConnections(), 0);
    switchSiteButton(w)->click();
    QVERIFY(QTest::qWaitFor([&] { return b.encryptedConnections() == 1; }, 10000));
    // Only connected: nothing asked of either.
    QVERIFY(a.requests().isEmpty() && b.requests().isEmpty());
    // The page then comes over the connection already open.
    b.setRoute("/10.1/w", MirrorRoute::body("no element here", 404));
    doiEdit(w)->setText(QStringLiteral("10.1/w"));
    downloadButton(w)->click();
    QVERIFY(QTest::qWaitFor([&] { return b.requests().size() == 1; }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return downloadButton(w)->isEnabled(); }, 10000));
    QVERIFY(b.openConnections() <= 2);
}

void TestDownloadFlow::olderBoxDoesNotHoldNewerAttempt()
{
    // The first transfer ends while the second attempt waits for its page; its
    // box stays open, and the second attempt goes on to its dialog meanwhile.
    MirrorSession s;
    // The times have to overlap. The first paper, 200 KiB in pieces of 20 KiB at 100 ms, is done
    // after about 1 s, and its box is then held until about 4 s. The second page gives its link
    // after 2.5 s, so the second dialog falls within the time the box is open.
    s.driver.holdBoxes(3000);
    s.mirror.setRoute("/10.1/a",
                      MirrorRoute::body(MirrorSession::articlePage(s.pdfUrl("files/a.pdf#v"))));
    s.mirror.setRoute("/files/a.pdf", inChunks(pdfBody(200 * 1024), 20 * 1024, 100));
    MirrorRoute latePage = MirrorRoute::body("<html>");
    latePage.chunks << MirrorSession::articlePage(s.pdfUrl("files/b.pdf#v"));
    latePage.pauseMs = 2500;
    s.mirror.setRoute("/10.1/b", latePage);
    // The answers are used in the order they are queued: the first dialog saves, the second is
    // cancelled.
    s.driver.answerSaveDialog(s.savePath(QStringLiteral("a.pdf")));
    s.driver.cancelSaveDialog();
    s.download(QStringLiteral("10.1/a"));
    s.download(QStringLiteral("10.1/b"));
    QVERIFY(s.driver.waitForBoxes(1, 10000));
    QStringList order;
    for (const SeenModal &modal : s.driver.seen())
        order << modal.kind + QLatin1Char(' ') + modal.text;
    // The box opens before the second dialog but is answered after it, hence its last place. Had
    // it held up the second attempt, it would stand before "save dialog b.pdf".
    QCOMPARE(order,
             (QStringList{QStringLiteral("save dialog a.pdf"), QStringLiteral("save dialog b.pdf"),
                          QStringLiteral("information ") + savedBox().text}));
}

void TestDownloadFlow::windowDeletedMidAttempt_data()
{
    QTest::addColumn<QString>("doi");
    QTest::addColumn<bool>("pageAnswers");
    QTest::addColumn<bool>("duringModal"); // else during the wait for the page

    // This page never answers, so the window can only go during the wait.
    QTest::newRow("during the wait") << QStringLiteral("10.1/p") << false << false;
    QTest::newRow("during the save dialog") << QStringLiteral("10.1/p") << true << true;
    // Empty input brings up a box without asking for a page, so pageAnswers plays no part in this
    // row.
    QTest::newRow("during a box") << QString() << false << true;
}

void TestDownloadFlow::windowDeletedMidAttempt()
{
    // The window goes while the click's handler runs a nested loop: the handler
    // stops there, nothing is left running, nothing is written.
    QFETCH(QString, doi);
    QFETCH(bool, pageAnswers);
    QFETCH(bool, duringModal);

    MirrorSession s;
    MirrorRoute page = MirrorRoute::body(MirrorSession::articlePage(s.pdfUrl("files/p.pdf#v")));
    page.neverAnswer = !pageAnswers;
    s.mirror.setRoute("/10.1/p", page);
    // Still coming when the window goes, as a paper is while its dialog is open.
    s.mirror.setRoute("/files/p.pdf", inChunks(pdfBody(400 * 1024), 16 * 1024, 200));
    s.driver.answerSaveDialog(s.savePath(QStringLiteral("p.pdf")));
    // With a modal open, the window is deleted from inside the modal's loop. During the wait, a
    // zero timer puts the deletion off until the mirror's signal has returned. Its context is the
    // test object, which outlives the window.
    if (duringModal)
        s.driver.setBeforeAnswer([&] { s.window.reset(); });
    else
        connect(&s.mirror, &TestMirror::requestReceived, this,
                [&] { QTimer::singleShot(0, this, [&] { s.window.reset(); }); });
    doiEdit(*s.window)->setText(doi);
    // The window is already gone when click() returns, so a plain pointer would dangle. QPointer
    // turns null as the button is destroyed, which is checked below.
    QPointer<QPushButton> button = downloadButton(*s.window);
    button->click();
    QVERIFY(QTest::qWaitFor([&] { return !s.window; }, 10000));
    QVERIFY(!button);
    // Empty in the row for a box too: that box goes with its window before the driver has answered
    // it.
    QVERIFY(s.driver.boxes().isEmpty());
    // Asked for only once the page gave its link, and let go with the window.
    QVERIFY(!s.mirror.requestedPaths().contains("/files/p.pdf") || duringModal);
    // The mirror learns of closed connections through the event loop, so this is waited for. Zero
    // means that the unfinished paper was dropped as well.
    QVERIFY(QTest::qWaitFor([&] { return s.mirror.openConnections() == 0; }, 5000));
    QVERIFY(s.filesInFolder().isEmpty());
    QCOMPARE(MirrorSession::earlyFilesLeft(), QStringList());
}

void TestDownloadFlow::busyCursorWhileWaiting_data()
{
    QTest::addColumn<QString>("end"); // how the attempt ends

    QTest::newRow("link found, dialog cancelled") << QStringLiteral("link");
    QTest::newRow("page without the element") << QStringLiteral("no element");
    QTest::newRow("window closed while waiting") << QStringLiteral("closed");
}

void TestDownloadFlow::busyCursorWhileWaiting()
{
    QFETCH(QString, end);

    MirrorSession s;
    const QByteArray page = end == QLatin1String("link")
                                ? MirrorSession::articlePage(s.pdfUrl("files/c.pdf#view=FitH"))
                                : QByteArray("<html><body>nothing here</body></html>");
    s.mirror.setRoute("/10.1/c", inChunks(page, page.size() / 2 + 1, 300));
    s.driver.cancelSaveDialog();
    const auto cursorShape = [] {
        const QCursor *cursor = QApplication::overrideCursor();
        return cursor ? int(cursor->shape()) : -1;
    };
    QList<int> atModals;
    s.driver.setBeforeAnswer([&] { atModals << cursorShape(); });
    int whileWaiting = -1;
    // While the mirror holds back the page's second half: the page's own
    // request, not the PDF's that may follow.
    connect(&s.mirror, &TestMirror::requestReceived, s.window.get(), [&](const QByteArray &path) {
        if (path != "/10.1/c")
            return;
        QTimer::singleShot(100, s.window.get(), [&] {
            whileWaiting = cursorShape();
            if (end == QLatin1String("closed"))
                s.window->close();
        });
    });
    s.download(QStringLiteral("10.1/c"));
    QCOMPARE(whileWaiting, int(Qt::BusyCursor));
    QCOMPARE(cursorShape(), -1);
    QCOMPARE(atModals, end == QLatin1String("closed") ? QList<int>{} : QList<int>{-1});
}

void TestDownloadFlow::escJustAfterTheRename()
{
    // Esc after the paper was put at its path, before the window heard of
    // it: the box says it is saved, as the disk does.
    MirrorSession s;
    s.servePaper(MirrorRoute::body(paper));
    const QString path = s.placeUserFile();
    QAction *stop = nullptr;
    for (QAction *action : s.window->actions())
        if (action->objectName() == QLatin1String("stopAction"))
            stop = action;
    QVERIFY(stop);
    bool stopped = false;
    connect(engineOf(*s.window), &DownloadEngine::transferStarted, this, [&](PdfTransfer *pdf) {
        connect(pdf, &PdfTransfer::finished, this, [&] {
            stopped = QFileInfo(path).size() == paper.size();
            if (stopped)
                stop->trigger();
        });
    });
    QVERIFY(s.downloadToEnd(path));
    QVERIFY(stopped);
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{savedBox()});
    QCOMPARE(readFile(path), paper);
}

void TestDownloadFlow::closeQuestionGoesWithTheLastTransfer()
{
    // Asked whether to quit while the PDF comes, the user does not answer;
    // the transfer ends: the question has nothing left to ask and goes, and
    // the window stays with its saved box.
    MirrorSession s;
    s.driver.holdBoxes(60000);
    s.servePaper(inChunks(paper, 32 * 1024, 100));
    const QString path = s.savePath(QStringLiteral("paper.pdf"));
    s.driver.answerSaveDialog(path);
    s.download(doi);
    QVERIFY(QTest::qWaitFor(
        [&] { return QFileInfo::exists(path) || engineOf(*s.window)->isTransferring(); }, 10000));
    const auto question = [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        return box && box->text() == QStringLiteral("下载尚未完成，确定退出吗？");
    };
    s.window->close();
    QVERIFY(QTest::qWaitFor(question, 5000));
    // Gone as the transfer ends, not only once its box is answered.
    const auto quitQuestions = [] {
        int open = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget))
                open +=
                    box->isVisible() && box->text() == QStringLiteral("下载尚未完成，确定退出吗？");
        return open;
    };
    QVERIFY(QTest::qWaitFor([&] { return quitQuestions() == 0; }, 20000));
    QVERIFY(s.window->isVisible());
    QCOMPARE(readFile(path), paper);
    QVERIFY(s.trace.contains(QStringLiteral("下载已结束，退出确认不再需要")));
}

void TestDownloadFlow::nextSiteFromTheFailureBox_data()
{
    QTest::addColumn<QByteArray>("onA"); // "page": A has no page for it; "pdf": its link 404s
    QTest::addColumn<SeenModal>("box");
    QTest::addColumn<int>("dialogs"); // save dialogs met in all
    QTest::newRow("no page on A") << QByteArray("page") << pageFailedBox() << 1;
    QTest::newRow("A's PDF answers 404, the path already chosen")
        << QByteArray("pdf") << transferFailedBox() << 1;
}

void TestDownloadFlow::nextSiteFromTheFailureBox()
{
    // The failure box offers the next site; taken, the same paper is asked
    // of it, selected as the switch button selects it, without its box.
    QFETCH(QByteArray, onA);
    QFETCH(SeenModal, box);
    QFETCH(int, dialogs);

    // The window starts from the site remembered, so A is remembered first
    // and again after, whichever site an earlier row left.
    rememberSite(0);
    const auto backToA = qScopeGuard([] { rememberSite(0); });
    MirrorSession s;
    TestMirror b;
    QVERIFY(b.listen());
    Peer::setSites(*s.window, {s.mirror.baseUrl(), b.baseUrl(), s.mirror.baseUrl()});
    const QByteArray html = "<html><body>nothing here</body></html>";
    if (onA == "page") {
        s.mirror.setRoute(pagePath, MirrorRoute::body(html, 404));
    } else {
        s.servePaper(MirrorRoute::body(html, 404));
    }
    b.setRoute(pagePath, MirrorRoute::body(MirrorSession::articlePage(
                             b.baseUrl().toUtf8() + pdfPath.mid(1) + "#view=FitH")));
    b.setRoute(pdfPath, MirrorRoute::body(paper));
    const QString path = s.placeUserFile();
    s.driver.answerSaveDialog(path);
    s.driver.answerSaveDialog(path);
    s.driver.takeNextChoice();
    s.download(doi);
    QVERIFY(s.waitForEnd(2));

    const QList<SeenModal> boxes = s.driver.boxes();
    QCOMPARE(boxes, (QList<SeenModal>{box, savedBox()}));
    QCOMPARE(boxes.first().choice, QStringLiteral("换站点 B 重试"));
    QCOMPARE(s.driver.suggestedNames().size(), dialogs);
    QCOMPARE(Peer::webSite(*s.window), b.baseUrl());
    QCOMPARE(rememberedSite(), 1);
    QCOMPARE(readFile(path), paper);
    QCOMPARE(b.requestedPaths(), (QList<QByteArray>{pagePath, pdfPath}));
}

// The class with Q_OBJECT is defined in this source file, so its meta-object code is included
// here, after the class.
QTEST_MAIN(TestDownloadFlow)
#include "tst_downloadflow.moc"
