// After the paper is saved: the box's next steps, opened by the desktop's
// own means, and a notification where the window is not looked at.
#include "expectedboxes.h"
#include "logic/failure.h"
#include "mirrorsession.h"
#include "testpaper.h"
#include "windowparts.h"

#include <QApplication>
#include <QDir>
#include <QtTest>

namespace {
// The order counts: the rows take index 0 for opening the file and 1 for its folder, and the box's
// choices are compared as a list.
const QStringList nextSteps{QStringLiteral("打开文件"), QStringLiteral("打开所在文件夹")};

// A paper that takes a while, so that the window can be looked away from meanwhile.
MirrorRoute slowPaper()
{
    return inChunks(paper, 32 * 1024, 60);
}
} // namespace

class TestSavedBox : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(TestMirror::trustTestAuthority()); }
    void nextStep_data();
    void nextStep();
    void notification_data();
    void notification();
};

void TestSavedBox::nextStep_data()
{
    QTest::addColumn<QString>("choice"); // empty: the box's own button, as Enter
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("shown");

    QTest::newRow("Enter closes it") << QString() << false << false;
    QTest::newRow("open the file") << nextSteps.at(0) << true << false;
    QTest::newRow("open its folder") << nextSteps.at(1) << false << true;
}

// Each row checks both what was opened and what was shown, so a step that does the other's work,
// or Enter doing either, is caught.
void TestSavedBox::nextStep()
{
    QFETCH(QString, choice);
    QFETCH(bool, opened);
    QFETCH(bool, shown);

    MirrorSession s;
    s.servePaper(MirrorRoute::body(paper));
    if (!choice.isEmpty())
        s.driver.takeNextChoice(choice);
    QString defaultButton;
    // The default button can be read only while the box is up, so it is noted before the driver
    // answers. The cast passes over modal windows of another kind, such as the save dialog.
    s.driver.setBeforeAnswer([&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
    });
    const QString path = s.savePath(QStringLiteral("paper.pdf"));
    QVERIFY(s.downloadToEnd(path));
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{savedBox()});
    const SeenModal box = s.driver.boxes().first();
    QCOMPARE(box.choices, nextSteps);
    QCOMPARE(box.informative, QStringLiteral("文件保存在：") +
                                  QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    // Enter must find a default button, and it may be neither of the next steps: closing the box
    // starts nothing.
    QVERIFY(!defaultButton.isEmpty() && !nextSteps.contains(defaultButton));
    QCOMPARE(s.desktop.opened, opened ? QStringList{path} : QStringList());
    QCOMPARE(s.desktop.shown, shown ? QStringList{path} : QStringList());
    QCOMPARE(readFile(path), paper);
}

void TestSavedBox::notification_data()
{
    QTest::addColumn<bool>("lookedAway");
    QTest::addColumn<bool>("saved");

    QTest::newRow("saved, window active") << false << true;
    QTest::newRow("saved, another window active") << true << true;
    QTest::newRow("failed, another window active") << true << false;
}

void TestSavedBox::notification()
{
    QFETCH(bool, lookedAway);
    QFETCH(bool, saved);

    MirrorSession s;
    MirrorRoute pdf = slowPaper();
    if (!saved)
        pdf.dropAfterBytes = 100 * 1024;
    s.servePaper(pdf);
    QWidget elsewhere;
    const QString path = s.savePath(QStringLiteral("paper.pdf"));
    s.downloadTo(path);
    // The windows change places in mid-transfer, before the closing box appears; the slow paper
    // leaves time for it.
    QVERIFY(QTest::qWaitFor([&] { return s.watch->pdfBytes() > 0; }, 20000));
    // The main window is activated explicitly too, so that row does not depend on where the focus
    // happened to be.
    QWidget *active = lookedAway ? &elsewhere : s.window.get();
    active->show();
    active->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(active));
    QVERIFY(s.waitForEnd());
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{saved ? savedBox() : transferFailedBox()});
    const SeenModal box = s.driver.boxes().first();
    // A notice has room for the first line of the box's text only; the rest of it comes from the
    // informative text, after the bar.
    const QString summary = box.text.section(QLatin1Char('\n'), 0, 0);
    QCOMPARE(s.desktop.notices, lookedAway
                                    ? QStringList{summary + QLatin1Char('|') + box.informative}
                                    : QStringList());
}

QTEST_MAIN(TestSavedBox)
#include "tst_savedbox.moc"
