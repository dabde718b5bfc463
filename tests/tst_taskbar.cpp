#include "expectedboxes.h"
#include "mirrorsession.h"
#include "taskbarbutton.h"
#include "testpaper.h"
#include "windowparts.h"

#include <QApplication>
#include <QtTest>

Q_DECLARE_METATYPE(TaskbarMode)

namespace {
using M = TaskbarMode;

// What the window's taskbar button showed, a mode once however often it
// was shown in a row. Whether Windows' taskbar takes each is
// tst_windowsnative's: it needs the real platform.
struct ButtonWatch {
    explicit ButtonWatch(TaskbarButton *button)
    {
        QObject::connect(button, &TaskbarButton::changed, button,
                         [this](TaskbarMode mode, int percent, bool) {
                             if (modes.isEmpty() || modes.last() != mode)
                                 modes << mode;
                             if (mode == M::Normal)
                                 normalPercents << percent;
                         });
        QObject::connect(button, &TaskbarButton::flashed, button, [this] { ++flashes; });
    }
    QList<TaskbarMode> modes;
    QList<int> normalPercents;
    int flashes = 0;
};

TaskbarButton *buttonOf(const QWidget &window)
{
    return window.findChild<TaskbarButton *>(QStringLiteral("taskbarButton"));
}
} // namespace

class TestTaskbar : public QObject {
    Q_OBJECT

private slots:
    void states_data();
    void states();
    void flashesBehindOtherWindows_data();
    void flashesBehindOtherWindows();
    void olderDownloadLeavesIt();
};

void TestTaskbar::states_data()
{
    QTest::addColumn<MirrorRoute>("pdf");
    QTest::addColumn<int>("pageStatus"); // 200: the page as served
    QTest::addColumn<QList<TaskbarMode>>("modes");
    QTest::addColumn<SeenModal>("box");

    QTest::newRow("saved") << inChunks(paper, 64 * 1024, 30) << 200 << QList<M>{M::Normal, M::None}
                           << savedBox();
    MirrorRoute unstated = inChunks(paper, 64 * 1024, 30);
    unstated.contentLength = false;
    QTest::newRow("no length stated")
        << unstated << 200 << QList<M>{M::Indeterminate, M::None} << savedBox();
    // Half of it, a pause longer than the stall, then the rest.
    MirrorRoute paused = MirrorRoute::body(paper);
    paused.chunks = {paper.left(paper.size() / 2), paper.mid(paper.size() / 2)};
    paused.pauseMs = 1200;
    QTest::newRow("stalled a while")
        << paused << 200 << QList<M>{M::Normal, M::Paused, M::Normal, M::None} << savedBox();
    MirrorRoute cut = inChunks(paper, 64 * 1024, 30);
    cut.dropAfterBytes = 150 * 1024;
    QTest::newRow("cut short") << cut << 200 << QList<M>{M::Normal, M::Error, M::None}
                               << transferFailedBox();
    QTest::newRow("page not found")
        << MirrorRoute::body(paper) << 404 << QList<M>{M::Error, M::None} << pageFailedBox();
}

void TestTaskbar::states()
{
    // Normal while the PDF comes, paused while it stalls, error while the
    // failure's box is up, nothing once it is over.
    QFETCH(MirrorRoute, pdf);
    QFETCH(int, pageStatus);
    QFETCH(QList<TaskbarMode>, modes);
    QFETCH(SeenModal, box);

    MirrorSession s;
    s.servePaper(pdf);
    if (pageStatus != 200)
        s.mirror.setRoute(pagePath, MirrorRoute::body("<html>gone</html>", pageStatus));
    TaskbarButton *button = buttonOf(*s.window);
    button->setStallMs(400);
    ButtonWatch watch(button);
    s.driver.holdBoxes(300);
    s.downloadTo(s.savePath(QStringLiteral("paper.pdf")));
    QVERIFY(s.waitForEnd());
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{box});
    QCOMPARE(watch.modes, modes);
    QCOMPARE(button->mode(), TaskbarMode::None);
    // Never backwards, and never 100 before the paper was proven whole.
    for (int i = 1; i < watch.normalPercents.size(); ++i)
        QVERIFY(watch.normalPercents.at(i) >= watch.normalPercents.at(i - 1));
    QVERIFY(watch.normalPercents.isEmpty() || watch.normalPercents.last() <= 99);
}

void TestTaskbar::flashesBehindOtherWindows_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("saved");

    QTest::newRow("saved behind another window") << false << true;
    QTest::newRow("failed behind another window") << false << false;
    QTest::newRow("saved in the active window") << true << true;
}

void TestTaskbar::flashesBehindOtherWindows()
{
    QFETCH(bool, active);
    QFETCH(bool, saved);

    MirrorSession s;
    // Slow enough to be still coming once the dialog has gone.
    MirrorRoute pdf = inChunks(paper, 32 * 1024, 60);
    if (!saved)
        pdf.dropAfterBytes = 200 * 1024;
    s.servePaper(pdf);
    QWidget other;
    other.show();
    ButtonWatch watch(buttonOf(*s.window));
    s.downloadTo(s.savePath(QStringLiteral("paper.pdf")));
    QVERIFY(engineOf(*s.window)->isTransferring());
    QApplication::setActiveWindow(active ? s.window.get() : &other);
    QVERIFY(QTest::qWaitFor([&] { return s.window->isActiveWindow() == active; }));
    QVERIFY(s.waitForEnd());
    QCOMPARE(s.driver.boxes().size(), 1);
    QCOMPARE(watch.flashes, active ? 0 : 1);
}

void TestTaskbar::olderDownloadLeavesIt()
{
    // A download begun while an older one's failure box is up has the
    // button: the older box's closing does not clear the newer's progress.
    TaskbarButton button(nullptr);
    const int older = button.take();
    button.failed(older);
    QCOMPARE(button.mode(), TaskbarMode::Error);
    const int newer = button.take();
    QCOMPARE(button.mode(), TaskbarMode::None);
    button.progressed(newer, 10, 100);
    button.clear(older);
    button.progressed(older, 90, 100);
    QCOMPARE(button.mode(), TaskbarMode::Normal);
    QCOMPARE(button.percent(), 10);
    button.progressed(newer, 100, 100);
    QCOMPARE(button.percent(), 99);
    button.clear(newer);
    QCOMPARE(button.mode(), TaskbarMode::None);
}

QTEST_MAIN(TestTaskbar)
#include "tst_taskbar.moc"
