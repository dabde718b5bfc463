#include "commandline.h"
#include "lintavo.h"
#include "lintavo_version.h"
#include "lintavotestpeer.h"
#include "logic/doi.h"
#include "modaldriver.h"

#include <QCommandLineParser>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using Peer = LintavoTestPeer;

namespace {
// Text on standard output ends its lines as the platform's console does.
QString withNativeLineEnds(QString text)
{
#ifdef Q_OS_WIN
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
    void withoutDisplay_data();
    void withoutDisplay();
    void filledNotStarted();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<bool>("onlyText");
    QTest::addColumn<QString>("doi");

    QTest::newRow("nothing") << QStringList{} << true << false << "";
    QTest::newRow("a DOI") << QStringList{"10.1038/ng.3596"} << true << false << "10.1038/ng.3596";
    QTest::newRow("a doi: link") << QStringList{"doi:10.1038/ng.3596"} << true << false
                                 << "10.1038/ng.3596";
    QTest::newRow("a resolver's address, escapes undone")
        << QStringList{"http://dx.doi.org/10.1002/%28SICI%291097"} << true << false
        << "10.1002/(SICI)1097";
    QTest::newRow("--help") << QStringList{"--help"} << true << true << "";
    QTest::newRow("-h") << QStringList{"-h"} << true << true << "";
    QTest::newRow("--help-all") << QStringList{"--help-all"} << true << true << "";
    QTest::newRow("--version") << QStringList{"--version"} << true << true << "";
    QTest::newRow("-v with a DOI") << QStringList{"10.1/x", "-v"} << true << true << "10.1/x";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << false << false << "";
    QTest::newRow("a DOI that looks like an option, after --")
        << QStringList{"--", "--help"} << true << false << "--help";
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, parsed);
    QFETCH(bool, onlyText);
    QFETCH(QString, doi);

    arguments.prepend(QStringLiteral("lintavo"));
    QCommandLineParser parser;
    describeCommandLine(parser);
    QCOMPARE(parser.parse(arguments), parsed);
    QCOMPARE(asksOnlyForText(arguments), onlyText);
    QCOMPARE(::doiArgument(parser), doi);
}

void TestCommandLine::withoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output"); // what standard output holds

    QTest::newRow("--version") << QStringList{"--version"}
                               << QStringLiteral("lintavo " LINTAVO_VERSION "\n");
    QTest::newRow("-v") << QStringList{"-v"} << QStringLiteral("lintavo " LINTAVO_VERSION "\n");
    QTest::newRow("--help") << QStringList{"--help"} << "--version";
    QTest::newRow("-h") << QStringList{"-h"} << "[doi]";
    QTest::newRow("--help with a DOI") << QStringList{"10.1/x", "--help"} << "--help";
}

void TestCommandLine::withoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);

    QProcess lintavo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    lintavo.setProcessEnvironment(env);
    lintavo.start(QStringLiteral(LINTAVO_EXECUTABLE), arguments);
    QVERIFY(lintavo.waitForFinished(30000));
    QCOMPARE(lintavo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(lintavo.exitCode(), 0);
    const QString out = QString::fromUtf8(lintavo.readAllStandardOutput());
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
    w.fillDoi(readDoi(QStringLiteral("doi:10.1038/ng.3596")));
    QCOMPARE(Peer::doiEdit(w)->text(), QStringLiteral("10.1038/ng.3596"));
    QTest::qWait(200);
    QCOMPARE(Peer::manager(w), nullptr);
    QVERIFY(driver.seen().isEmpty());
    QVERIFY(Peer::downloadButton(w)->isEnabled());
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
