// What the progress bar says while a page is awaited, while the PDF comes
// and after a stop, with the same in its accessible description; and which
// download it follows when several run.
#include "mirrorsession.h"
#include "testpaper.h"
#include "windowparts.h"

#include <QAction>
#include <QRegularExpression>
#include <QtTest>

namespace {
// What the bar shows, checked to be what a screen reader is told.
QString said(const QWidget &window)
{
    const QProgressBar *bar = progressBar(window);
    return bar->accessibleDescription() == bar->text() ? bar->text()
                                                       : QStringLiteral("(told otherwise)");
}

void pressEscape(QWidget &window)
{
    for (QAction *action : window.actions())
        if (action->objectName() == QLatin1String("stopAction"))
            action->trigger();
}

// Every text the bar had until `until` held, sampled as the event loop
// runs; empty when it never held.
QStringList textsUntil(const MirrorSession &s, const std::function<bool()> &until)
{
    QStringList seen;
    const bool held = QTest::qWaitFor(
        [&] {
            const QString now = said(*s.window);
            if (seen.isEmpty() || seen.last() != now)
                seen << now;
            return until();
        },
        30000);
    return held ? seen : QStringList();
}
} // namespace

class TestBarText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(TestMirror::trustTestAuthority()); }
    void whileThePageIsAwaited();
    void whileThePdfComes_data();
    void whileThePdfComes();
    void followsTheDownloadStillRunning();
};

void TestBarText::whileThePageIsAwaited()
{
    MirrorSession s;
    MirrorRoute stalls;
    stalls.neverAnswer = true;
    s.mirror.setRoute(pagePath, stalls);
    QCOMPARE(said(*s.window), QStringLiteral("0%"));
    doiEdit(*s.window)->setText(doi);
    downloadButton(*s.window)->click();
    QVERIFY(QTest::qWaitFor([&] { return s.mirror.requestedPaths().size() == 1; }, 10000));
    QCOMPARE(said(*s.window), QStringLiteral("正在向站点 A 请求页面…"));
    QCOMPARE(progressBar(*s.window)->value(), 0);

    pressEscape(*s.window);
    QVERIFY(s.waitForClickEnd(5000));
    QTest::qWait(200); // what the stopped attempt might still say
    QCOMPARE(said(*s.window), QStringLiteral("已停止"));
    QCOMPARE(progressBar(*s.window)->value(), 0);

    // Until the next click, which says what it does.
    downloadButton(*s.window)->click();
    QVERIFY(QTest::qWaitFor([&] { return s.mirror.requestedPaths().size() == 2; }, 10000));
    QCOMPARE(said(*s.window), QStringLiteral("正在向站点 A 请求页面…"));
    pressEscape(*s.window);
    QVERIFY(s.waitForClickEnd(5000));
}

void TestBarText::whileThePdfComes_data()
{
    QTest::addColumn<bool>("sized");
    QTest::addColumn<QString>("during"); // each text while it comes

    QTest::newRow("a stated length")
        << true << "\\d+ / 300 KB( · \\d+(\\.\\d)? [KM]B/s · 还需 \\d+ 秒)?";
    QTest::newRow("no length: the percentage alone") << false << "0%";
}

void TestBarText::whileThePdfComes()
{
    QFETCH(bool, sized);
    QFETCH(QString, during);

    MirrorSession s;
    MirrorRoute trickles = inChunks(paper, 8 * 1024, 40);
    trickles.contentLength = sized;
    s.servePaper(trickles);
    s.driver.answerSaveDialog(s.savePath(QStringLiteral("paper.pdf")));
    doiEdit(*s.window)->setText(doi);
    downloadButton(*s.window)->click();
    QVERIFY(s.waitForClickEnd());
    const QStringList texts = textsUntil(s, [&] { return s.driver.boxes().size() == 1; });
    const QRegularExpression expected(QRegularExpression::anchoredPattern(during));
    QStringList coming;
    for (const QString &text : texts)
        if (text != QLatin1String("0%") && text != QLatin1String("100%"))
            coming << text;
    for (const QString &text : coming)
        QVERIFY2(expected.match(text).hasMatch(), qPrintable(text));
    if (sized) {
        QVERIFY2(coming.size() > 3, qPrintable(texts.join(" | ")));
        // The rate and the time left come once the rate is known.
        QVERIFY2(coming.filter(QStringLiteral("还需")).size() > 0, qPrintable(texts.join(" | ")));
    } else {
        QVERIFY(coming.isEmpty());
    }
    QVERIFY(s.waitForEnd());
    QCOMPARE(said(*s.window), QStringLiteral("100%"));
    QCOMPARE(readFile(s.savePath(QStringLiteral("paper.pdf"))), paper);
}

// A small paper that ends while a large one goes on leaves the bar to the large one.
void TestBarText::followsTheDownloadStillRunning()
{
    MirrorSession s;
    const QByteArray large = pdfBody(2 * 1024 * 1024);
    s.servePaper(inChunks(large, 16 * 1024, 50));
    const QString smallDoi = QStringLiteral("10.1000/small");
    s.mirror.setRoute("/10.1000/small", MirrorRoute::body(MirrorSession::articlePage(
                                            s.pdfUrl("files/small.pdf#view=FitH"))));
    s.mirror.setRoute("/files/small.pdf", MirrorRoute::body(paper));

    s.driver.answerSaveDialog(s.savePath(QStringLiteral("large.pdf")));
    doiEdit(*s.window)->setText(doi);
    downloadButton(*s.window)->click();
    QVERIFY(s.waitForClickEnd());
    QVERIFY(QTest::qWaitFor([&] { return said(*s.window).endsWith(QLatin1String("2.0 MB")); }));

    s.driver.answerSaveDialog(s.savePath(QStringLiteral("small.pdf")));
    s.download(smallDoi);
    QVERIFY(s.driver.waitForBoxes(1));
    QCOMPARE(s.driver.boxes().size(), 1); // the small one's
    QVERIFY(QTest::qWaitFor([&] { return said(*s.window).contains(QLatin1String(" / 2.0 MB")); }));
    QVERIFY(progressBar(*s.window)->value() < 100);
    QVERIFY(s.waitForEnd(2, 60000));
    QCOMPARE(said(*s.window), QStringLiteral("100%"));
    QCOMPARE(readFile(s.savePath(QStringLiteral("large.pdf"))), large);
}

QTEST_MAIN(TestBarText)
#include "tst_bartext.moc"
