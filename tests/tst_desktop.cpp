// The real program on a real X server: Xvfb on a free display, the window
// looked at from outside as a window manager and a person would see it.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// At 69 characters this is too long for the window's contact line, which forces the elision that
// window() looks for.
const QByteArray longAddress =
    "a.very.long.contact.address.for.the.smoke.test@mirror.lintavo.example";

struct Run {
    QByteArray out;
    bool ok = false;
};

// Blocks until the tool exits. A tool that cannot start or runs past the timeout gives an empty
// Run with ok false; one that exits with a nonzero code still hands back its output. The wait
// after kill() lets the process end before its QProcess is destroyed.
Run runTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
            int timeoutMs = 20000)
{
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    return {tool.readAllStandardOutput(),
            tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0};
}

bool isInk(QRgb pixel, QRgb background)
{
    // Compares brightness only, on a scale of 0 to 255, so faint smoothing at a letter's edge
    // counts as background. On a background of 240, a grey of 179 is ink and 180 is not.
    return qAbs(qGray(pixel) - qGray(background)) > 60;
}

// Rows [top, bottom] of the lowest line of text: the contact line.
QPair<int, int> lowestTextRows(const QImage &image, QRgb background)
{
    // Scans upwards: the first row with ink sets bottom, and the first blank row above it ends the
    // line. Ink in rows 140 to 150 gives {140, 150}.
    int bottom = -1;
    for (int y = image.height() - 1; y >= 0; --y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = isInk(image.pixel(x, y), background);
        if (ink && bottom < 0)
            bottom = y;
        if (!ink && bottom >= 0)
            return {y + 1, bottom};
    }
    // Reached when there is no ink at all, or when the ink runs up to row 0 without a blank row
    // above it.
    return {-1, -1};
}

// The marks at the end of the line, right to left: each a run of columns with
// ink, and the rows that ink spans.
struct Mark {
    // All four are inclusive, so a mark one column wide has left equal to right.
    int left, right, top, bottom;
};

QList<Mark> lastMarks(const QImage &image, QRgb background, int top, int bottom, int count)
{
    QList<Mark> marks;
    bool inMark = false;
    // Runs until one mark more than count has begun, because a mark is complete only once a blank
    // column to its left has been passed. With count 3 the scan stops at the first column of a
    // fourth mark, which mid() then drops.
    for (int x = image.width() - 1; x >= 0 && marks.size() <= count; --x) {
        int inkTop = -1, inkBottom = -1;
        for (int y = top; y <= bottom; ++y)
            if (isInk(image.pixel(x, y), background)) {
                inkTop = inkTop < 0 ? y : inkTop;
                inkBottom = y;
            }
        if (inkTop < 0) {
            inMark = false;
            continue;
        }
        // A mark is met at its rightmost column, so right is final here, while left, top and
        // bottom grow as the scan moves on.
        if (!inMark)
            marks << Mark{x, x, inkTop, inkBottom};
        inMark = true;
        Mark &mark = marks.last();
        mark.left = x;
        mark.top = qMin(mark.top, inkTop);
        mark.bottom = qMax(mark.bottom, inkBottom);
    }
    return marks.mid(0, count);
}

// Counts columns from from up to but not including to, while the rows include both top and bottom.
// The break counts a column once, however many of its pixels are ink.
int inkColumns(const QImage &image, QRgb background, int top, int bottom, int from, int to)
{
    int columns = 0;
    for (int x = from; x < to; ++x)
        for (int y = top; y <= bottom; ++y)
            if (isInk(image.pixel(x, y), background)) {
                ++columns;
                break;
            }
    return columns;
}
} // namespace

// One Xvfb server and one configuration directory serve all the tests. initTestCase() must fill in
// display and write the settings first, since displayEnvironment() passes both on to the tools and
// the program.
class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void window_data();
    void window();
    void exampleSiteOpensSetup();

private:
    QProcessEnvironment displayEnvironment() const;

    QProcess xvfb;
    QString display;
    QTemporaryDir config;
};

void TestDesktop::initTestCase()
{
    for (const char *tool : {"Xvfb", "xdotool", "xwininfo", "xprop", "import"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 "needs xvfb, xdotool, x11-utils and imagemagick (scripts/test installs them)");
    // -displayfd picks a free display and says which on standard output.
    // -noreset keeps the root window's resources while no client is connected.
    xvfb.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-dpi",
                                        "96", "-nolisten", "tcp", "-noreset"});
    QVERIFY(xvfb.waitForStarted());
    // Waits for a whole line, so that a display number is not read half written. A line "99"
    // becomes ":99", and the size check below rejects an empty one.
    QVERIFY(QTest::qWaitFor([&] { return xvfb.canReadLine(); }, 20000));
    display = QStringLiteral(":") + QString::fromLatin1(xvfb.readLine().trimmed());
    QVERIFY(display.size() > 1);

    QVERIFY(config.isValid());
    QVERIFY(QDir(config.path()).mkpath(QStringLiteral("Lintavo")));
    // The text may stay in QFile's buffer until the object is destroyed at the end of this
    // function, which is still before a test starts the program.
    QFile file(config.filePath(QStringLiteral("Lintavo/lintavo.conf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[contact]\nemail=" + longAddress + "\n");
}

void TestDesktop::cleanupTestCase()
{
    // Covers a run where initTestCase() failed before the server was up.
    if (xvfb.state() == QProcess::NotRunning)
        return;
    xvfb.terminate();
    if (!xvfb.waitForFinished(10000)) {
        xvfb.kill();
        xvfb.waitForFinished();
    }
}

QProcessEnvironment TestDesktop::displayEnvironment() const
{
    // Starts from the caller's environment to keep PATH and the like, then removes the scaling
    // variables, so that the window's size depends on the data row and not on the desktop running
    // the test.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    for (const char *name :
         {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
          "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    return env;
}

void TestDesktop::window_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<bool>("fromResource"); // Xft.dpi as a desktop sets it, else QT_FONT_DPI
    QTest::addColumn<QSize>("size");        // on the screen, in device pixels

    // Sizes follow from 400 by 160 at 96 dpi: 144 / 96 = 1.5 gives 600 by 240, and 192 / 96 = 2
    // gives 800 by 320.
    QTest::newRow("96 dpi") << 96 << false << QSize(400, 160);
    QTest::newRow("144 dpi, scaled by 1.5") << 144 << false << QSize(600, 240);
    QTest::newRow("192 dpi") << 192 << false << QSize(800, 320);
    QTest::newRow("Xft.dpi 192") << 192 << true << QSize(800, 320);
}

void TestDesktop::window()
{
    QFETCH(int, dpi);
    QFETCH(bool, fromResource);
    QFETCH(QSize, size);

    const QProcessEnvironment tools = displayEnvironment();
    QProcessEnvironment env = displayEnvironment();
    if (fromResource) {
        // Qt reads the resource as xrdb writes it, with a tab after the colon.
        QVERIFY(runTool(QStringLiteral("xprop"),
                        {"-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                         QStringLiteral("Xft.dpi:\t%1\n").arg(dpi)},
                        tools)
                    .ok);
    } else {
        env.insert(QStringLiteral("QT_FONT_DPI"), QString::number(dpi));
    }
    // With -noreset the resource would outlive this row and scale the windows of later ones.
    // Guards run in reverse order, so the program is stopped before the resource is removed.
    const auto clearResource = qScopeGuard([&] {
        if (fromResource)
            runTool(QStringLiteral("xprop"), {"-root", "-remove", "RESOURCE_MANAGER"}, tools);
    });
    QProcess lintavo;
    lintavo.setProcessEnvironment(env);
    lintavo.start(QStringLiteral(LINTAVO_EXECUTABLE), QStringList{});
    QVERIFY(lintavo.waitForStarted());
    // Failing QVERIFY and QCOMPARE macros return from the function, so a guard is what stops the
    // program on every way out.
    const auto stop = qScopeGuard([&] {
        lintavo.terminate();
        if (!lintavo.waitForFinished(10000)) {
            lintavo.kill();
            lintavo.waitForFinished();
        }
    });

    // With --sync xdotool waits for a visible window; if none appears, the timeout in runTool()
    // ends the wait and ok is false.
    const Run found = runTool(
        QStringLiteral("xdotool"),
        {"search", "--sync", "--onlyvisible", "--pid", QString::number(lintavo.processId())},
        tools);
    QVERIFY2(found.ok, "the window was not mapped");
    const QString window =
        QString::fromLatin1(found.out).split(QLatin1Char('\n')).first().trimmed();

    const Run info = runTool(QStringLiteral("xwininfo"), {"-id", window}, tools);
    QVERIFY(info.ok);
    const QString text = QString::fromLatin1(info.out);
    // Takes the first word after the name and its colon, so "Width: 600" gives "600". A missing
    // field gives an empty string, which toInt() turns into 0.
    const auto field = [&](const char *name) {
        const QRegularExpression line(QString::fromLatin1(name) + QStringLiteral(":\\s*(\\S+)"));
        return line.match(text).captured(1);
    };
    QCOMPARE(field("Map State"), QStringLiteral("IsViewable"));
    QCOMPARE(QSize(field("Width").toInt(), field("Height").toInt()), size);
    const Run title = runTool(QStringLiteral("xdotool"), {"getwindowname", window}, tools);
    QCOMPARE(QString::fromUtf8(title.out).trimmed(), QStringLiteral("Lintavo 下载助手"));

    // The contact line ends inside the window: elided, with the window's own
    // margin after it, not cut at the window's edge.
    QImage shot;
    QPair<int, int> rows{-1, -1};
    // A mapped window may not be painted yet, so grabs are repeated until the lowest text lies in
    // the lower half. The size is compared before a pixel is read, which also turns away a null
    // image from a failed grab. shot and rows keep the last grab for the checks below.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const Run grab = runTool(QStringLiteral("import"), {"-window", window, "png:-"}, tools);
            shot = QImage::fromData(grab.out, "PNG");
            if (shot.size() != size)
                return false;
            rows = lowestTextRows(shot, shot.pixel(1, 1));
            return rows.first > size.height() / 2;
        },
        20000));
    const QRgb windowColour = shot.pixel(1, 1);
    // Turns lengths at 96 dpi into device pixels: the margin of 6 becomes 9 at a scale of 1.5 and
    // 12 at 2.
    const double scale = size.width() / 400.0;
    const int margin = int(6 * scale);
    QVERIFY2(rows.second < size.height() - margin, "the contact line is cut at the bottom");
    // At a width of 400, over 100 of the 200 columns in the left half must hold ink, which a stray
    // mark would not reach.
    QVERIFY2(inkColumns(shot, windowColour, rows.first, rows.second, 0, size.width() / 2) >
                 size.width() / 4,
             "no contact line");
    // At a width of 400 this is the band from column 340 to 393, and the check after it wants
    // columns 394 to 399 blank. Together they show that the text fills the line yet stops at the
    // margin.
    QVERIFY2(inkColumns(shot, windowColour, rows.first, rows.second, int(size.width() * 0.85),
                        size.width() - margin) > 0,
             "the contact line does not reach the right side: it is not the long address");
    QCOMPARE(inkColumns(shot, windowColour, rows.first, rows.second, size.width() - margin,
                        size.width()),
             0);
    // Its last three marks are the dots of "…", small and side by side on
    // the line, where a cut line ends in part of a letter.
    const QList<Mark> dots = lastMarks(shot, windowColour, rows.first, rows.second, 3);
    QCOMPARE(dots.size(), 3);
    // Gives 4, 5 and 7 for the three scales. As the edges are inclusive, a dot at 96 dpi may be up
    // to 4 pixels wide and high.
    const int dotSize = int(3 * scale) + 1;
    for (const Mark &dot : dots) {
        QVERIFY2(dot.right - dot.left < dotSize && dot.bottom - dot.top < dotSize,
                 "the contact line does not end in an ellipsis");
        // One row of difference is allowed for rounding when the dots are drawn.
        QVERIFY(qAbs(dot.bottom - dots.first().bottom) <= 1);
    }
}

void TestDesktop::exampleSiteOpensSetup()
{
    // As built, the sites are example addresses: Enter on a DOI opens the
    // set-up instead of a request that can only fail.
    const QProcessEnvironment tools = displayEnvironment();
    QProcess lintavo;
    lintavo.setProcessEnvironment(displayEnvironment());
    // The settings file holds only the contact section, so the sites keep their built-in values.
    // The DOI comes in as an argument, and no typing is needed.
    lintavo.start(QStringLiteral(LINTAVO_EXECUTABLE), {QStringLiteral("10.1038/ng.3596")});
    QVERIFY(lintavo.waitForStarted());
    // kill() does not ask the program to close, so an open dialog cannot delay the clean-up.
    const auto stop = qScopeGuard([&] {
        lintavo.kill();
        lintavo.waitForFinished();
    });
    const QString pid = QString::number(lintavo.processId());
    const Run found = runTool(QStringLiteral("xdotool"),
                              {"search", "--sync", "--onlyvisible", "--pid", pid}, tools);
    QVERIFY2(found.ok, "the window was not mapped");
    const QString window =
        QString::fromLatin1(found.out).split(QLatin1Char('\n')).first().trimmed();
    // The DOI field has the focus in a window that has it.
    QVERIFY(runTool(QStringLiteral("xdotool"), {"windowfocus", "--sync", window}, tools).ok);
    // Without a window id xdotool sends the key to whichever window has the focus, hence the
    // windowfocus call first; no window manager runs here to give it.
    QVERIFY(runTool(QStringLiteral("xdotool"), {"key", "Return"}, tools).ok);
    // This search goes by title across the whole display, so the checks below make sure that the
    // match is a second window and belongs to the program started here.
    const Run setup =
        runTool(QStringLiteral("xdotool"),
                {"search", "--sync", "--onlyvisible", "--name", "镜像站点设置"}, tools, 20000);
    QVERIFY2(setup.ok, "no set-up dialog");
    const QString dialog =
        QString::fromLatin1(setup.out).split(QLatin1Char('\n')).first().trimmed();
    QVERIFY(dialog != window);
    const Run owner = runTool(QStringLiteral("xdotool"), {"getwindowpid", dialog}, tools);
    QCOMPARE(QString::fromLatin1(owner.out).trimmed(), pid);
}

// The test process needs no display of its own: QImage works without a GUI application, and only
// the child processes connect to the server.
QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
