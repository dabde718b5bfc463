// The reading list's window beside the main one: how it opens, a list run to
// its end from a click, and a list closed midway that the next start goes on with.
#include "engine/liststore.h"
#include "engine/readinglist.h"
#include "lintavotestpeer.h"
#include "mirrorsession.h"
#include "readinglistwindow.h"
#include "settings/usersettings.h"
#include "windowparts.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using Peer = LintavoTestPeer;

namespace {
// One value for each way the list can be opened; the switch in opensBeside() turns a row's value
// into the real key press, paste or drop.
enum class Opening { Shortcut, PastedIntoTheField, FileDropped };

// Finds the list as a descendant of the main window, so it must keep that window as its parent.
// Null as long as no list has been opened, which the last test polls for.
ReadingListWindow *listOf(lintavo &window)
{
    return window.findChild<ReadingListWindow *>();
}

// Looks a widget up by type and object name. The callers use the result at once, so a widget
// renamed in the window gives a null pointer here and a crash rather than a failed check.
template <typename T> T *part(ReadingListWindow *list, const char *name)
{
    return list->findChild<T *>(QLatin1String(name));
}

QString summaryOf(ReadingListWindow *list)
{
    return part<QLabel>(list, "listSummary")->text();
}

QStringList column(ReadingListWindow *list, int column)
{
    // Read from the model, not the view, so that rows scrolled out of sight are compared as well.
    const QAbstractItemModel *model = part<QTableView>(list, "listTable")->model();
    QStringList cells;
    for (int row = 0; row < model->rowCount(); ++row)
        cells << model->index(row, column).data().toString();
    return cells;
}

// The papers 10.5555/w0 … on the session's mirror, but the missing ones.
void servePapers(MirrorSession &s, int count, const QList<int> &missing, qint64 bytesPerSecond = 0)
{
    // A missing paper simply gets no route: its page falls through to this answer, and the 404
    // comes back in the reason aListToItsEnd() expects.
    s.mirror.setFallback(MirrorRoute::body("<html>not here</html>", 404));
    for (int n = 0; n < count; ++n) {
        if (missing.contains(n))
            continue;
        const QByteArray pdf = "/files/w" + QByteArray::number(n) + ".pdf";
        s.mirror.setRoute("/10.5555/w" + QByteArray::number(n),
                          MirrorRoute::body(MirrorSession::articlePage(s.pdfUrl(pdf))));
        // The size grows with n, so no two papers are alike and one saved under another's name is
        // noticed: w2 has 80 * 1024 + 2 = 81922 bytes.
        MirrorRoute route = MirrorRoute::body(pdfBody(80 * 1024 + n));
        route.bytesPerSecond = bytesPerSecond;
        s.mirror.setRoute(pdf, route);
    }
}

QString listText(int count)
{
    QString text;
    for (int n = 0; n < count; ++n)
        text += QStringLiteral("[%1] A paper. https://doi.org/10.5555/w%1\n").arg(n);
    return text;
}

// Counts requests, not papers: a PDF asked for twice counts twice. The article pages lie under
// /10.5555/ and are left out.
int pdfsAsked(const TestMirror &mirror)
{
    int count = 0;
    for (const QByteArray &path : mirror.requestedPaths())
        count += path.startsWith("/files/");
    return count;
}
} // namespace

// Lets a QVariant carry the enum, which addColumn and QFETCH need. It has to stand outside the
// unnamed namespace and before the first use.
Q_DECLARE_METATYPE(Opening)

class TestReadingListWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void opensBeside_data();
    void opensBeside();
    void placedBeside_data();
    void placedBeside();
    void aListToItsEnd();
    void closedMidwayGoesOnAtTheNextStart();
};

void TestReadingListWindow::initTestCase()
{
    // A failure here makes Qt Test skip all the test functions.
    QVERIFY(TestMirror::trustTestAuthority());
}

// Runs after every data row, failed ones too. A kept list left behind would make the next session
// open the list by itself and spoil the tests that open it by hand.
void TestReadingListWindow::cleanup()
{
    QFile::remove(keptListFile());
    rememberListFolder(QString());
}

void TestReadingListWindow::opensBeside_data()
{
    QTest::addColumn<Opening>("opening");
    QTest::addColumn<QString>("count");
    // The main field holds a DOI in this row as well, yet none is counted: the shortcut does not
    // carry it over into the list.
    QTest::newRow("Ctrl+B") << Opening::Shortcut << QStringLiteral("还没有读到 Doi 号");
    QTest::newRow("two DOIs pasted into the field")
        << Opening::PastedIntoTheField << QStringLiteral("读到 2 篇（重复的只算一次）");
    QTest::newRow("a .bib dropped on the window")
        << Opening::FileDropped << QStringLiteral("读到 2 篇（重复的只算一次）");
}

void TestReadingListWindow::opensBeside()
{
    QFETCH(Opening, opening);
    QFETCH(QString, count);

    MirrorSession s;
    s.window->activateWindow();
    // Qt hands shortcuts only to the active window, so the keys below would be lost without this
    // wait.
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    QLineEdit *field = doiEdit(*s.window);
    field->setText(QStringLiteral("10.1038/ng.3596"));
    QTemporaryDir files;
    switch (opening) {
    case Opening::Shortcut:
        QTest::keyClick(field, Qt::Key_B, Qt::ControlModifier);
        break;
    case Opening::PastedIntoTheField:
        QGuiApplication::clipboard()->setText(
            QStringLiteral("10.1126/science.aaf2403\n10.1016/j.cell.2020.01.001\n"));
        // With everything selected an ordinary paste would replace the field's text; the last
        // check of this test shows that two DOIs go to the list instead.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        break;
    case Opening::FileDropped: {
        const QString bib = QDir(files.path()).filePath("refs.bib");
        // The two entries differ in the spaces around the equals sign, and both have to be read.
        writeFile(bib, "@article{a, doi={10.1126/science.aaf2403}}\n"
                       "@article{b, doi = {10.1016/j.cell.2020.01.001}}\n");
        // The events keep only a pointer to this data, so it has to outlive both. sendEvent()
        // returns after the handling, which makes a local enough.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(bib)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(s.window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(s.window.get(), &drop);
        break;
    }
    }
    ReadingListWindow *list = listOf(*s.window);
    QVERIFY(list);
    QVERIFY(QTest::qWaitForWindowExposed(list));
    QCOMPARE(list->windowTitle(), QStringLiteral("批量下载"));
    QCOMPARE(part<QLabel>(list, "listCount")->text(), count);
    // The main window stays as it is, the list beside it.
    QCOMPARE(s.window->size(), QSize(400, 160));
    QCOMPARE(field->text(), QStringLiteral("10.1038/ng.3596"));
}

// The rows fix the order of choice and a gap of 8 between the windows. Right comes first: 100 +
// 400 + 8 = 508.
void TestReadingListWindow::placedBeside_data()
{
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QPoint>("place");
    // The screen the rows assume: 1920 × 1040 of room.
    QTest::newRow("room on the right") << QRect(100, 100, 400, 190) << QPoint(508, 100);
    // The right would need 1400 + 400 + 8 + 560 = 2368 of 1920, so the list goes left: 1400 - 8 -
    // 560 = 832.
    QTest::newRow("only on the left") << QRect(1400, 100, 400, 190) << QPoint(832, 100);
    QTest::newRow("near the bottom: as high as fits")
        << QRect(100, 900, 400, 190) << QPoint(508, 1040 - 480);
    // Neither side has 568 to spare, so the list goes below: 100 + 190 + 8 = 298, and 298 + 480
    // still fits in 1040.
    QTest::newRow("wide main window: below it") << QRect(100, 100, 1700, 190) << QPoint(100, 298);
    // Below would start at 400 + 640 + 8 = 1048, past the bottom. The list then overlaps the main
    // window, flush with the right edge and level with its top.
    QTest::newRow("no room anywhere: far right")
        << QRect(100, 400, 1700, 640) << QPoint(1920 - 560, 400 - 0);
}

void TestReadingListWindow::placedBeside()
{
    QFETCH(QRect, main);
    QFETCH(QPoint, place);
    const QRect room(0, 0, 1920, 1040);
    const QSize size(560, 480);
    QCOMPARE(ReadingListWindow::placeBeside(main, size, room), place);
}

void TestReadingListWindow::aListToItsEnd()
{
    // Pasted, started: the papers the mirror has are saved, the one it
    // lacks fails with its reason, and the end says so, on the desktop too
    // while the window is not the active one.
    MirrorSession s;
    servePapers(s, 3, {1});
    rememberListFolder(s.folder.path());
    // Three sites, the middle one at a port where no mirror of this test listens. The last column
    // shows how far a paper got: A for the saved ones, C for the one the mirror lacks.
    Peer::setSites(*s.window, {s.mirror.baseUrl(), "https://127.0.0.1:1/", s.mirror.baseUrl()});
    s.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    QTest::keyClick(doiEdit(*s.window), Qt::Key_B, Qt::ControlModifier);
    ReadingListWindow *list = listOf(*s.window);
    QVERIFY(list);
    part<QPlainTextEdit>(list, "listInput")->setPlainText(listText(3));
    part<QPushButton>(list, "listStart")->click();
    s.window->activateWindow(); // the user went back to the main window
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    QVERIFY(QTest::qWaitFor([&] { return !list->isRunning(); }, 30000));

    QCOMPARE(summaryOf(list), QStringLiteral("已保存 2 篇，失败 1 篇"));
    // Rows keep the order of the pasted text, whatever becomes of each paper.
    QCOMPARE(column(list, 0), (QStringList{"10.5555/w0", "10.5555/w1", "10.5555/w2"}));
    const QString gone = QStringLiteral("失败：") + failureReason({FailureKind::HttpStatus, 404});
    QCOMPARE(column(list, 1), (QStringList{"已保存", gone, "已保存"}));
    QCOMPARE(column(list, 2), (QStringList{"A", "C", "A"}));
    // The DOI's slash has become an underscore in the file's name.
    QCOMPARE(readFile(s.savePath("10.5555_w2.pdf")), pdfBody(80 * 1024 + 2));
    QVERIFY(part<QPushButton>(list, "listRetry")->isEnabled());
    // The recorded notice is its title and its text, joined by a bar; the text is the same as the
    // window's summary.
    QCOMPARE(s.desktop.notices, QStringList{"批量下载|已保存 2 篇，失败 1 篇"});
    QVERIFY(part<QPushButton>(list, "listOpenFolder")->isEnabled());
    part<QPushButton>(list, "listOpenFolder")->click();
    QCOMPARE(s.desktop.opened, QStringList{s.folder.path()});
}

void TestReadingListWindow::closedMidwayGoesOnAtTheNextStart()
{
    // Declared outside the block, so the saved papers outlive the first session and the second
    // finds them.
    QTemporaryDir folder;
    rememberListFolder(folder.path());
    {
        MirrorSession s;
        // At 100 KiB a second a paper of 80 KiB takes about 0.8 s, so the list is still busy when
        // the first file shows up.
        servePapers(s, 4, {}, 100 * 1024);
        s.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
        QTest::keyClick(doiEdit(*s.window), Qt::Key_B, Qt::ControlModifier);
        ReadingListWindow *list = listOf(*s.window);
        part<QPlainTextEdit>(list, "listInput")->setPlainText(listText(4));
        part<QPushButton>(list, "listStart")->click();
        QVERIFY(QTest::qWaitFor(
            [&] { return QDir(folder.path()).entryList(QDir::Files).size() >= 1; }, 20000));
        // Set before close(), because the question it raises is modal and waits for its answer.
        s.driver.answerQuestion(QMessageBox::Yes);
        list->close();
        QVERIFY(s.driver.waitForBoxes(1));
        QCOMPARE(s.driver.boxes().first().text, QStringLiteral("批量下载尚未完成，确定关闭吗？"));
        QVERIFY(!list->isRunning());
    }
    // Read back from the disk after the first window is gone, as a new start would.
    const std::optional<ListSnapshot> kept = loadList(keptListFile());
    QVERIFY(kept);
    QVERIFY(ReadingListWindow::keptListHasWork());
    // How many papers got through is a matter of timing, so the numbers expected below are worked
    // out from this one. It is at least 1, and the next check keeps it under 4 so that work is
    // left.
    const int whole = int(QDir(folder.path()).entryList(QDir::Files).size());
    QVERIFY(whole < 4);
    // No part file stays.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), whole);

    // The next start opens the list by itself, saying what is left.
    MirrorSession s;
    servePapers(s, 4, {});
    Peer::setWebSite(*s.window, s.mirror.baseUrl());
    // No key is pressed here: the list has to appear on its own, some time after the main window
    // is made.
    QVERIFY(QTest::qWaitFor([&] { return listOf(*s.window) != nullptr; }, 5000));
    ReadingListWindow *list = listOf(*s.window);
    QCOMPARE(summaryOf(list),
             QStringLiteral("上次的批量下载没有做完：还有 %1 篇，按“开始下载”接着下载。")
                 .arg(4 - whole));
    part<QPushButton>(list, "listStart")->click();
    QVERIFY(QTest::qWaitFor([&] { return !list->isRunning(); }, 30000));
    QCOMPARE(summaryOf(list), QStringLiteral("已保存 4 篇，失败 0 篇"));
    // Saved papers are not fetched again: with one of them there already, the new mirror is asked
    // for 3 PDFs, not 4.
    QCOMPARE(pdfsAsked(s.mirror), 4 - whole);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

QTEST_MAIN(TestReadingListWindow)
#include "tst_readinglistwindow.moc"
