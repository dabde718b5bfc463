// The keys and the close button on a window with a download under way: Esc
// stops it, a close asks first, Enter presses a focused button, and the
// context menu's shortcuts.
#include "expectedboxes.h"
#include "mirrorsession.h"
#include "settings/usersettings.h"
#include "testpaper.h"
#include "testsettings.h"
#include "windowparts.h"

#include <QAction>
#include <QClipboard>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {
// How the trace line of a stop begins. The tests count these lines: one after Esc during a
// download, none when nothing ran.
const QString stopped = QStringLiteral("用户已停止下载");

// A shortcut of the window's, as the keyboard gives it to the focused widget
// once the user has come back to the window (the offscreen platform does not
// give it back the focus when a dialog closes).
void press(QWidget &window, const QKeySequence &keys)
{
    window.activateWindow();
    // A QVERIFY that fails in a helper returns from the helper only; the calling test runs on
    // unless it asks currentTestFailed().
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // A window where no widget has had the focus yet takes the keys itself.
    QWidget *focus = window.focusWidget() ? window.focusWidget() : &window;
    QTest::keySequence(focus, keys);
}

// Until the transfer has written some of the paper.
bool transferUnderWay(const MirrorSession &s)
{
    // A transfer with no bytes yet is not enough: stopping it then would not show that a
    // half-written paper is cleared away.
    return QTest::qWaitFor([&] { return s.watch->transfer() && s.watch->pdfBytes() > 0; }, 20000);
}

// Nothing of an ended download is left beside the user's file.
void checkNothingLeft(const MirrorSession &s, const QString &path)
{
    // The user's old file must still have its old content, so a stopped download may not have
    // written over it, and the next line allows no partial file beside it.
    QCOMPARE(readFile(path), userFile);
    QCOMPARE(s.filesInFolder(), QStringList{QStringLiteral("paper.pdf")});
    // The engine and its connections may finish a little after the window has, so both are polled
    // and not read once.
    QVERIFY(QTest::qWaitFor([&] { return !engineOf(*s.window)->isBusy(); }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return s.mirror.openConnections() == 0; }, 5000));
}
} // namespace

// Each slot that needs a window builds its own, alone or within a MirrorSession, so no row
// inherits a download, a box or a focus from the one before.
class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void escapeStops_data();
    void escapeStops();
    void escapeWhenIdle();
    void closeAsks_data();
    void closeAsks();
    void closeWhenIdle_data();
    void closeWhenIdle();
    void unattendedCloseDoesNotAsk();
    void enterPressesFocusedButton_data();
    void enterPressesFocusedButton();
    void contextMenu();
    void focusSelectsTheField_data();
    void focusSelectsTheField();
    void laterClickPlacesTheCursor();
    void focusAfterTheSiteBox();
    void finishedDownloadSelectsTheField();
};

void TestKeyboard::initTestCase()
{
    // Runs before the other slots, and QtTest skips them all if it fails.
    QVERIFY(TestMirror::trustTestAuthority());
}

void TestKeyboard::escapeStops_data()
{
    QTest::addColumn<bool>("inTransfer");
    QTest::newRow("waiting for the page") << false;
    QTest::newRow("during the transfer") << true;
}

// Esc has to work at both stages: while the page is awaited, when there is nothing to clear away
// yet, and once part of the paper is written.
void TestKeyboard::escapeStops()
{
    QFETCH(bool, inTransfer);

    MirrorSession s;
    MirrorRoute silent;
    silent.neverAnswer = true;
    s.servePaper(inChunks(paper, 16 * 1024, 100));
    // Set after servePaper, so that the silent page is the one in force and the download stays at
    // its first request.
    if (!inTransfer)
        s.mirror.setRoute(pagePath, silent);
    const QString path = s.placeUserFile();
    s.driver.answerSaveDialog(path);
    doiEdit(*s.window)->setText(doi);
    downloadButton(*s.window)->click();
    if (inTransfer) {
        QVERIFY(transferUnderWay(s));
        // The bar follows once the path is chosen.
        QVERIFY(QTest::qWaitFor([&] { return progressBar(*s.window)->value() > 0; }, 20000));
    } else {
        // One request means the page has been asked for and nothing further; the disabled button
        // shows that the click has not ended.
        QVERIFY(QTest::qWaitFor([&] { return s.mirror.requestedPaths().size() == 1; }, 10000));
        QVERIFY(!downloadButton(*s.window)->isEnabled());
    }

    press(*s.window, QKeySequence(Qt::Key_Escape));
    QVERIFY(s.waitForClickEnd(5000));
    QTest::qWait(300); // a box would come from the event loop
    QVERIFY(s.driver.boxes().isEmpty());
    // Exactly one line: a stop reported twice would mean that two paths ended the same download.
    QCOMPARE(s.trace.startingWith(stopped).size(), 1);
    QCOMPARE(progressBar(*s.window)->value(), 0);
    QVERIFY(switchSiteButton(*s.window)->isEnabled());
    checkNothingLeft(s, path);
    // checkNothingLeft may have failed without ending this test; going on would bury its message
    // under later ones.
    if (QTest::currentTestFailed())
        return;

    // The window is ready for the next click, which saves.
    s.servePaper(MirrorRoute::body(paper));
    // The same path again: this time the user's file is replaced, which shows that the stop left
    // neither the button nor the engine stuck.
    QVERIFY(s.downloadToEnd(path));
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{savedBox()});
    QCOMPARE(readFile(path), paper);
}

// With nothing to stop, Esc must do nothing at all: no line in the trace, no box, and the window
// does not close as a dialog would.
void TestKeyboard::escapeWhenIdle()
{
    MirrorSession s;
    press(*s.window, QKeySequence(Qt::Key_Escape));
    QTest::qWait(100);
    QVERIFY(s.trace.startingWith(stopped).isEmpty());
    QVERIFY(s.driver.seen().isEmpty());
    QVERIFY(s.window->isVisible());
}

void TestKeyboard::closeAsks_data()
{
    QTest::addColumn<QKeySequence>("keys"); // none: the window's close button
    QTest::addColumn<bool>("yes");

    // Three ways to close times two answers, six rows. An empty key sequence marks the close
    // button, since no key stands for it.
    for (const bool yes : {true, false}) {
        const char *answer = yes ? "Yes" : "No";
        QTest::addRow("close button, %s", answer) << QKeySequence() << yes;
        QTest::addRow("Ctrl+Q, %s", answer) << QKeySequence(Qt::CTRL | Qt::Key_Q) << yes;
        QTest::addRow("Ctrl+W, %s", answer) << QKeySequence(Qt::CTRL | Qt::Key_W) << yes;
    }
}

void TestKeyboard::closeAsks()
{
    QFETCH(QKeySequence, keys);
    QFETCH(bool, yes);

    MirrorSession s;
    s.servePaper(inChunks(paper, 16 * 1024, 100));
    const QString path = s.placeUserFile();
    // Given before the download starts, as the question may open as soon as the first close
    // arrives.
    s.driver.answerQuestion(yes ? QMessageBox::Yes : QMessageBox::No);
    s.downloadTo(path);
    QVERIFY(transferUnderWay(s));
    // Twice: a close while the question is open is answered by it.
    for (int i = 0; i < 2; ++i) {
        if (keys.isEmpty())
            s.window->close();
        else
            press(*s.window, keys);
    }
    QVERIFY(s.driver.waitForBoxes(1));
    // A yes must clean up just as Esc does, though the window is already hidden while the download
    // is being ended.
    if (yes) {
        QVERIFY(QTest::qWaitFor([&] { return !s.window->isVisible(); }, 5000));
        checkNothingLeft(s, path);
        // Time for a second question to show itself, had the second close asked one of its own.
        QTest::qWait(200);
        QCOMPARE(s.driver.boxes(), QList<SeenModal>{quitQuestionBox()});
        return;
    }
    // No: the download goes on to its end.
    QVERIFY(s.waitForEnd(2));
    QVERIFY(s.window->isVisible());
    // The order matters: the question first, then the saved box. Exactly two boxes also show that
    // the second close asked nothing new.
    QCOMPARE(s.driver.boxes(), (QList<SeenModal>{quitQuestionBox(), savedBox()}));
    QCOMPARE(readFile(path), paper);
}

void TestKeyboard::closeWhenIdle_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Ctrl+Q") << QKeySequence(Qt::CTRL | Qt::Key_Q);
    QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W);
}

void TestKeyboard::closeWhenIdle()
{
    QFETCH(QKeySequence, keys);
    MirrorSession s;
    press(*s.window, keys);
    QVERIFY(QTest::qWaitFor([&] { return !s.window->isVisible(); }, 5000));
    // seen() takes in other modal windows besides message boxes, so no kind of dialog may have
    // come up.
    QVERIFY(s.driver.seen().isEmpty());
}

void TestKeyboard::unattendedCloseDoesNotAsk()
{
    // What a signal or the session's end closes, with no one to answer.
    MirrorSession s;
    s.servePaper(inChunks(paper, 16 * 1024, 100));
    const QString path = s.placeUserFile();
    s.downloadTo(path);
    QVERIFY(transferUnderWay(s));
    s.window->closeUnattended();
    // Checked without waiting, unlike after a question: the window must be gone when the call
    // returns, as the process may not live much longer.
    QVERIFY(!s.window->isVisible());
    QTest::qWait(200);
    QVERIFY(s.driver.boxes().isEmpty());
    checkNothingLeft(s, path);
}

void TestKeyboard::enterPressesFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<SeenModal>("box");

    // Each button is known by the box it raises. The field is empty, so the download button
    // complains at once and no mirror is needed.
    QTest::newRow("download") << QStringLiteral("downloadButton")
                              << SeenModal{QStringLiteral("critical"),
                                           QStringLiteral("critical"),
                                           QStringLiteral("Doi输入为空，请重新输入"),
                                           {QStringLiteral("Ok")}};
    QTest::newRow("switch site") << QStringLiteral("switchSiteButton")
                                 << SeenModal{QStringLiteral("information"),
                                              QStringLiteral("站点切换"),
                                              QStringLiteral("已切换至站点 B"),
                                              {QStringLiteral("Ok")}};
}

void TestKeyboard::enterPressesFocusedButton()
{
    QFETCH(QString, button);
    QFETCH(SeenModal, box);

    QTemporaryDir settings; // the switch is remembered there
    useSettingsFolder(settings.path());
    // Puts the shared folder back even when a QVERIFY returns early. Declared after the temporary
    // folder, it runs before that folder is deleted.
    const auto restore =
        qScopeGuard([] { useSettingsFolder(qEnvironmentVariable("LINTAVO_TEST_SETTINGS")); });
    // Return and the keypad's Enter are two different key codes, and a button may answer to one
    // and not the other. The keypad's comes with its modifier, as from a real keyboard.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        lintavo w;
        w.show();
        ModalDriver driver;
        auto *pressed = w.findChild<QPushButton *>(button);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        pressed->setFocus();
        QTest::keyClick(pressed, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QVERIFY(driver.waitForBoxes(1));
        QCOMPARE(driver.boxes(), QList<SeenModal>{box});
        // Back to the first site, so that the second key again switches to B and the same box is
        // expected.
        rememberSite(0);
    }
}

void TestKeyboard::contextMenu()
{
    MirrorSession s;
    // Under this policy the menu is made of the window's own actions, so the list read below is
    // both the menu and its shortcuts.
    QCOMPARE(s.window->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList menu;
    for (const QAction *action : s.window->actions())
        menu << action->text() + QLatin1Char('\t') +
                    QKeySequence::listToString(action->shortcuts());
    // listToString parts the shortcuts of one action with "; ", which is why the last entry shows
    // both Ctrl+Q and Ctrl+W.
    QCOMPARE(menu,
             (QStringList{QStringLiteral("镜像站点设置…\tCtrl+,"), QStringLiteral("批量下载\tCtrl+B"),
                          QStringLiteral("停止下载\tEsc"), QStringLiteral("退出\tCtrl+Q; Ctrl+W")}));
    // Ctrl+, opens the set-up; cancelled, it changes nothing.
    const QString site = s.mirror.baseUrl();
    press(*s.window, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QVERIFY(s.driver.waitForModals(1));
    QCOMPARE(s.driver.seen().first().kind, QStringLiteral("site setup"));
    // The set-up shows three addresses, one to a line, and in this session all three are the test
    // mirror's.
    QCOMPARE(s.driver.seen().first().text, QStringList({site, site, site}).join('\n'));
    QVERIFY(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 5000));
    // Holds only while no other slot writes to the shared folder; the slots that switch the site
    // use a temporary one for that reason.
    QVERIFY(!QFileInfo::exists(settingsFileIn(qEnvironmentVariable("LINTAVO_TEST_SETTINGS"))));
}

void TestKeyboard::focusSelectsTheField_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("selected");

    QTest::newRow("Tab") << "tab" << doi;
    QTest::newRow("a click") << "click" << doi;
    // The user's own selection of three characters must survive; selecting all on every click
    // would wipe it out.
    QTest::newRow("a click that drags its own selection") << "drag" << doi.left(3);
}

// A paste after the focus comes replaces the last DOI instead of joining it.
void TestKeyboard::focusSelectsTheField()
{
    QFETCH(QString, how);
    QFETCH(QString, selected);

    lintavo w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QLineEdit *field = doiEdit(w);
    field->setText(doi);
    // The focus has to start elsewhere, or the field would get no focus event and there would be
    // nothing to test.
    downloadButton(w)->setFocus();
    QVERIFY(!field->hasFocus());
    const int y = field->height() / 2;
    if (how == QLatin1String("tab")) {
        // Also fixes the tab order: one Tab from this button must land in the field.
        switchSiteButton(w)->setFocus();
        QTest::keyClick(switchSiteButton(w), Qt::Key_Tab);
    } else if (how == QLatin1String("click")) {
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() / 2, y));
    } else {
        // From before the text to within its fourth character.
        const auto cursorX = [field] {
            return field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        };
        // Measures where the text starts and where its third character ends by moving the cursor
        // there and asking for its rectangle, so the drag fits whatever font is in use.
        field->setCursorPosition(0);
        const int start = cursorX() - 1;
        field->setCursorPosition(3);
        const int at = cursorX();
        field->setCursorPosition(0);
        // At least 1, so that the press stays inside the field even when the text starts at its
        // very edge.
        QTest::mousePress(field, Qt::LeftButton, {}, QPoint(qMax(start, 1), y));
        // QTest's move carries no button held.
        QMouseEvent drag(QEvent::MouseMove, QPoint(at, y), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(field, &drag);
        QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(at, y));
    }
    QVERIFY(field->hasFocus());
    QCOMPARE(field->selectedText(), selected);
    // Only three characters are selected here, so a paste would not replace the whole DOI.
    if (how == QLatin1String("drag"))
        return;
    QGuiApplication::clipboard()->setText(QStringLiteral("10.1126/science.aaf2403"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(field->text(), QStringLiteral("10.1126/science.aaf2403"));
}

void TestKeyboard::laterClickPlacesTheCursor()
{
    lintavo w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QLineEdit *field = doiEdit(w);
    field->setText(doi);
    downloadButton(w)->setFocus();
    // Coming back selects everything; the click that follows finds the field already focused and
    // must behave as an ordinary click.
    field->setFocus();
    QVERIFY(field->hasSelectedText());
    // Two pixels from the right edge lies beyond the text, so the cursor goes behind the last
    // character, at doi.size().
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 2, field->height() / 2));
    QVERIFY(!field->hasSelectedText());
    QCOMPARE(field->cursorPosition(), doi.size());
}

// The next Enter is for the download, not another switch.
void TestKeyboard::focusAfterTheSiteBox()
{
    QTemporaryDir settings; // the switch is remembered there
    useSettingsFolder(settings.path());
    const auto restore =
        qScopeGuard([] { useSettingsFolder(qEnvironmentVariable("LINTAVO_TEST_SETTINGS")); });
    lintavo w;
    w.show();
    ModalDriver driver;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    doiEdit(w)->setText(doi);
    switchSiteButton(w)->setFocus();
    QTest::keyClick(switchSiteButton(w), Qt::Key_Return);
    QVERIFY(driver.waitForBoxes(1));
    // The box is seen before it is gone. The focus can be judged only once no modal window holds
    // it.
    QVERIFY(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 5000));
    QCOMPARE(w.focusWidget(), doiEdit(w));
    QCOMPARE(doiEdit(w)->selectedText(), doi);
    // Sites count from 0, so 1 is site B.
    QCOMPARE(rememberedSite(), 1);
    rememberSite(0);
}

void TestKeyboard::finishedDownloadSelectsTheField()
{
    MirrorSession s;
    s.servePaper(MirrorRoute::body(paper));
    // A pasted sentence: the field shows the DOI asked for, all of it selected.
    doiEdit(*s.window)->setText(QStringLiteral("see https://doi.org/") + doi + QStringLiteral("."));
    // Nothing is selected and the cursor is at the start, so the selection found at the end can
    // only have come from the download.
    doiEdit(*s.window)->setCursorPosition(0);
    s.driver.answerSaveDialog(s.savePath(QStringLiteral("paper.pdf")));
    downloadButton(*s.window)->click();
    QVERIFY(s.waitForEnd());
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{savedBox()});
    // The words, the link's front and the closing full stop are gone: what stays is the DOI that
    // was asked for.
    QCOMPARE(doiEdit(*s.window)->text(), doi);
    QCOMPARE(doiEdit(*s.window)->selectedText(), doi);
}

// A full QApplication, which widgets, focus and the clipboard need.
QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
