/*
 * Checks how the command line is read, first by calling its functions directly and then by running
 * the built program. Rows of arguments go through the parser, the test for text-only runs and the
 * removal of Qt's own options. Further rows start the executable without display variables and
 * compare its exit code and its output. The last test opens a window in this process and checks
 * that a DOI handed to it is filled in while no download starts.
 */
#include "commandline.h"
#include "lintavo.h"
#include "lintavo_version.h"
#include "logic/doi.h"
#include "modaldriver.h"
#include "windowparts.h"

#include <QCommandLineParser>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

namespace {
// Text on standard output ends its lines as the platform's console does.
QString withNativeLineEnds(QString text)
{
#ifdef Q_OS_WIN
    // The child's output is read from a pipe as raw bytes, so the two-character line ends are
    // still in it when it is compared.
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
#endif
    return text;
}
} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void qtOptions_data();
    void qtOptions();
    void withoutDisplay_data();
    void withoutDisplay();
    void filledNotStarted();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("parsed");
    // True also where the only thing to show is an error, as for an unknown option or two DOIs, so
    // that such a run needs no window.
    QTest::addColumn<bool>("onlyText");
    QTest::addColumn<QString>("doi");

    QTest::newRow("nothing") << QStringList{} << true << false << "";
    QTest::newRow("a DOI") << QStringList{"10.1038/ng.3596"} << true << false << "10.1038/ng.3596";
    QTest::newRow("a doi: link") << QStringList{"doi:10.1038/ng.3596"} << true << false
                                 << "10.1038/ng.3596";
    // The resolver's host is dropped and %28 and %29 become brackets.
    QTest::newRow("a resolver's address, escapes undone")
        << QStringList{"http://dx.doi.org/10.1002/%28SICI%291097"} << true << false
        << "10.1002/(SICI)1097";
    QTest::newRow("--help") << QStringList{"--help"} << true << true << "";
    QTest::newRow("-h") << QStringList{"-h"} << true << true << "";
    QTest::newRow("--help-all") << QStringList{"--help-all"} << true << true << "";
    QTest::newRow("--version") << QStringList{"--version"} << true << true << "";
    QTest::newRow("-v with a DOI") << QStringList{"10.1/x", "-v"} << true << true << "10.1/x";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << false << true << "";
    // The parser takes any number of positional arguments, so parsing succeeds. The refusal shows
    // only in the text-only answer, and the DOI read is the first one.
    QTest::newRow("two DOIs") << QStringList{"10.1/a", "10.1/b"} << true << true << "10.1/a";
    // The double dash ends the options, so "--help" here is a positional argument and the run is
    // an ordinary one with a window.
    QTest::newRow("a DOI that looks like an option, after --")
        << QStringList{"--", "--help"} << true << false << "--help";
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, parsed);
    QFETCH(bool, onlyText);
    QFETCH(QString, doi);

    // QCommandLineParser::parse() takes the first entry for the program's name and skips it;
    // without this the first real argument would be lost.
    arguments.prepend(QStringLiteral("lintavo"));
    QCommandLineParser parser;
    describeCommandLine(parser);
    QCOMPARE(parser.parse(arguments), parsed);
    // Takes the raw arguments and not the parser, so it must come to its answer even where parsing
    // failed.
    QCOMPARE(asksOnlyForText(arguments), onlyText);
    QCOMPARE(::doiArgument(parser), doi);
}

void TestCommandLine::qtOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("own"); // what is left for the program's own parser

    QTest::newRow("none") << QStringList{"10.1/x"} << QStringList{"10.1/x"};
    QTest::newRow("-platform and its value")
        << QStringList{"-platform", "offscreen", "--version"} << QStringList{"--version"};
    // Qt's options are recognized with one dash or two.
    QTest::newRow("double dash") << QStringList{"--platform", "xcb", "10.1/x"}
                                 << QStringList{"10.1/x"};
    // The value is part of the same argument, so only one entry goes and "-h" must stay.
    QTest::newRow("joined value") << QStringList{"-style=fusion", "-h"} << QStringList{"-h"};
    // These take no value. Were one of them treated as if it did, the DOI after it would be
    // swallowed.
    QTest::newRow("flags") << QStringList{"-reverse", "-widgetcount", "10.1/x"}
                           << QStringList{"10.1/x"};
    // "-display" and "-geometry" each take the next argument along, "-sync" does not, and nothing
    // is left over.
    QTest::newRow("X11's own") << QStringList{"-display", ":1", "-geometry", "10x10", "-sync"}
                               << QStringList{};
    QTest::newRow("a value that looks like a DOI is still a value")
        << QStringList{"-qwindowtitle", "10.1/x"} << QStringList{};
    // The double dash itself stays too, because the program's own parser needs it to read the rest
    // as positional.
    QTest::newRow("after -- nothing is an option")
        << QStringList{"--", "-platform", "x"} << QStringList{"--", "-platform", "x"};
    QTest::newRow("the program's own unknown option stays")
        << QStringList{"-bogus"} << QStringList{"-bogus"};
    // Names must match whole: "-platforms" is not "-platform", and is left for the program's
    // parser to reject.
    QTest::newRow("a name that only starts like one stays")
        << QStringList{"-platforms"} << QStringList{"-platforms"};
}

void TestCommandLine::qtOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, own);

    arguments.prepend(QStringLiteral("lintavo"));
    // The name is put before both lists, so the test also holds the function to keeping the first
    // entry.
    own.prepend(QStringLiteral("lintavo"));
    QCOMPARE(withoutQtOptions(arguments), own);
}

void TestCommandLine::withoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; none: no display at all
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // what standard output, or on failure error, holds

    // The newline at its end makes withoutDisplay() compare the whole output; the texts without
    // one need only occur somewhere in it.
    const QString version = QStringLiteral("lintavo " LINTAVO_VERSION "\n");
    QTest::newRow("--version") << QStringList{"--version"} << QString() << 0 << version;
    QTest::newRow("-v") << QStringList{"-v"} << QString() << 0 << version;
    QTest::newRow("--help") << QStringList{"--help"} << QString() << 0 << "--version";
    QTest::newRow("-h") << QStringList{"-h"} << QString() << 0 << "[doi]";
    QTest::newRow("--help with a DOI")
        << QStringList{"10.1/x", "--help"} << QString() << 0 << "--help";
    // Qt's options are taken out before the program's parser runs, so "-platform" is not reported
    // as unknown although no window is made.
    QTest::newRow("Qt's options with --version")
        << QStringList{"-platform", "offscreen", "--version"} << QString() << 0 << version;
    QTest::newRow("Qt's options with --help")
        << QStringList{"-style", "fusion", "-reverse", "--help"} << QString() << 0 << "[doi]";
    QTest::newRow("--help-all lists the window options")
        << QStringList{"--help-all"} << QString() << 0 << "--platform <platformName[:options]>";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << QString() << 1 << "bogus";
    // The same failure with a platform to draw on: the message must still go to standard error
    // with exit code 1.
    QTest::newRow("unknown option, a display there")
        << QStringList{"--bogus"} << QStringLiteral("offscreen") << 1 << "bogus";
    QTest::newRow("two DOIs") << QStringList{"10.1/a", "10.1/b"} << QString() << 1
                              << QStringLiteral("只能给出一个 Doi 号");
    QTest::newRow("--help names the list run")
        << QStringList{"--help"} << QString() << 0 << "--batch <file>";
    // The list named here need not exist, since the missing option is what must be reported.
    QTest::newRow("--batch without --output") << QStringList{"--batch", "list.txt"} << QString()
                                              << 1 << QStringLiteral("--batch 需要 --output");
    QTest::newRow("--output without --batch")
        << QStringList{"--output", "papers"} << QString() << 1 << QStringLiteral("只用于 --batch");
    QTest::newRow("--batch with a DOI too")
        << QStringList{"--batch", "-", "--output", "papers", "10.1/x"} << QString() << 1
        << QStringLiteral("不再另给 Doi 号");
    QTest::newRow("--site D") << QStringList{"--batch", "-", "--output", "papers", "--site", "D"}
                              << QString() << 1 << QStringLiteral("--site 只能是 A、B 或 C");
    // Rests on there being no such path on the machine that runs the test.
    QTest::newRow("a list that cannot be read")
        << QStringList{"--batch", "/nonexistent/list.txt", "--output", "papers"} << QString() << 1
        << QStringLiteral("无法读取列表");
}

void TestCommandLine::withoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(int, exitCode);
    QFETCH(QString, output);

    QProcess lintavo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed so that the display of the session running the tests does not reach the child.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // An empty platform leaves the variable unset, which differs from setting it to an empty
    // string.
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    lintavo.setProcessEnvironment(env);
    lintavo.start(QStringLiteral(LINTAVO_EXECUTABLE), arguments);
    // Blocking is fine here, since nothing in this process has to answer the child.
    QVERIFY(lintavo.waitForFinished(30000));
    // Not a crash or an abort: an exit with the code that says what happened.
    QCOMPARE(lintavo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(lintavo.exitCode(), exitCode);
    // Results go to standard output and errors to standard error. The expected code can choose the
    // stream because the real one has just been found equal to it.
    const QString out = QString::fromUtf8(exitCode == 0 ? lintavo.readAllStandardOutput()
                                                        : lintavo.readAllStandardError());
    if (output.endsWith(QLatin1Char('\n')))
        QCOMPARE(out, withNativeLineEnds(output));
    else
        QVERIFY2(out.contains(output), qPrintable(out));
}

void TestCommandLine::filledNotStarted()
{
    lintavo w;
    w.show();
    ModalDriver driver;
    // readDoi() takes off the "doi:" prefix, so the field holds the bare DOI.
    w.fillDoi(readDoi(QStringLiteral("doi:10.1038/ng.3596")));
    QCOMPARE(doiEdit(w)->text(), QStringLiteral("10.1038/ng.3596"));
    // Lets the event loop run for a while, so that a download started by a queued call or a timer
    // would show in the checks below.
    QTest::qWait(200);
    QVERIFY(!engineOf(w)->isBusy());
    QVERIFY(driver.seen().isEmpty());
    QVERIFY(downloadButton(w)->isEnabled());
}

// The last test needs a widget application, which the guiless main would not provide.
QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
