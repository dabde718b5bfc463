// The list run of the command line, as a process of its own: its lines, its
// exit code, a stop by a signal and a kill in the middle of the list. The
// child is this program run again, the list run's own code behind the same
// command line, trusting the test mirror's authority as a user's system
// trusts a real mirror's.
#include "batchrun.h"
#include "commandline.h"
#include "logic/failure.h"
#include "mirrorsession.h"
#include "settings/usersettings.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// main() looks only at whether this variable is set, not at its value, and start() puts it into
// the child's environment alone, so the parent keeps running as the test.
const char childVariable[] = "LINTAVO_TEST_BATCH_CHILD";

QByteArray paperOf(int n)
{
    // The argument differs by paper, 98304 for p0 and 98305 for p1, so a body saved under another
    // paper's name does not pass the comparison with paperOf(n).
    return pdfBody(96 * 1024 + n);
}

// A mirror with the papers 10.5555/p0, 10.5555/p1, … of `count`, but the missing ones.
struct Mirror {
    TestMirror server;

    // The rate goes to the PDF routes only; the article pages are served without it. A missing
    // paper gets neither route, so its page is the fallback's 404.
    explicit Mirror(int count, const QList<int> &missing = {}, qint64 bytesPerSecond = 0)
    {
        // A QVERIFY here would only leave the constructor and let the test go on with a dead
        // mirror, so the whole program ends instead.
        if (!server.listen())
            qFatal("the test mirror could not start");
        server.setFallback(MirrorRoute::body("<html>not here</html>", 404));
        for (int n = 0; n < count; ++n) {
            if (missing.contains(n))
                continue;
            // Routes are keyed with a leading slash while the base URL already ends in one, hence
            // mid(1) when the two are joined for the article page.
            const QByteArray pdf = "/files/p" + QByteArray::number(n) + ".pdf";
            server.setRoute("/10.5555/p" + QByteArray::number(n),
                            MirrorRoute::body(MirrorSession::articlePage(server.baseUrl().toUtf8() +
                                                                         pdf.mid(1))));
            MirrorRoute route = MirrorRoute::body(paperOf(n));
            route.bytesPerSecond = bytesPerSecond;
            server.setRoute(pdf, route);
        }
    }
    // Counts requests and not finished downloads: a paper asked for twice counts twice, and one
    // still on its way counts already.
    int pdfsAsked() const
    {
        int count = 0;
        for (const QByteArray &path : server.requestedPaths())
            count += path.startsWith("/files/");
        return count;
    }
};

void setSites(const QStringList &sites)
{
    // The child is a separate process and takes its sites from these stored settings, so they must
    // be written before start(). A list shorter than three fills up with empty strings, which is
    // how cleanup() clears all three keys.
    const std::unique_ptr<QSettings> settings = openUserSettings();
    const char *keys[] = {"sites/a", "sites/b", "sites/c"};
    for (int i = 0; i < 3; ++i)
        settings->setValue(QLatin1String(keys[i]), sites.value(i));
    // Writes the values out now; another process cannot see what is still pending in this object.
    settings->sync();
}

QString listOf(int count)
{
    QString text;
    for (int n = 0; n < count; ++n)
        text += QStringLiteral("%1. A paper. doi:10.5555/p%1\n").arg(n);
    return text;
}

struct Run {
    // Stays -1 when the child did not end in time or ended by a signal, so it matches no exit code
    // a test expects.
    int exitCode = -1;
    QStringList lines; // sorted: papers end in any order
};

// Starts the list run; the mirrors answer while it runs.
void start(QProcess &child, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(childVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), arguments);
}

Run finish(QProcess &child)
{
    // Waits with the event loop running, not with QProcess::waitForFinished(): the mirrors live in
    // this process and could not answer a child while it blocks. After 60 seconds without an end
    // the result has -1 and no lines.
    Run run;
    if (!QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 60000))
        return run;
    if (child.exitStatus() == QProcess::NormalExit)
        run.exitCode = child.exitCode();
    run.lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.lines.sort();
    return run;
}

QString line(int n, const QString &state, const QString &where)
{
    // The number is filled in first and the other two together in one pass, so a percent sign
    // inside a path is not taken for a place to fill.
    return QStringLiteral("10.5555/p%1\t%2\t%3").arg(n).arg(state, where);
}

QStringList filesIn(const QString &folder)
{
    // Hidden and system files are listed too, so a part file shows up here even where a plain
    // listing leaves it out. Sorting by name allows comparison with a fixed list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
} // namespace

// Each test has its own mirrors and temporary folders; what they share is the stored user
// settings, so they depend on cleanup() between them.
class TestBatch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void linesAndExitCode_data();
    void linesAndExitCode();
    void stoppedBySignal();
    void killedAndRunAgain();

private:
    // Stands in for a site that turns the connection down; the tests expect ConnectionRefused from
    // it once the sites before it have failed.
    QString m_refused = QStringLiteral("https://127.0.0.1:1/");
};

void TestBatch::initTestCase()
{
    // Covers this process; main() makes the same call again for the child.
    QVERIFY(TestMirror::trustTestAuthority());
}

void TestBatch::cleanup()
{
    // Qt Test runs this after each data row, a failed one included, so the address of a mirror
    // that is gone does not stay in the settings.
    setSites({});
}

void TestBatch::linesAndExitCode_data()
{
    QTest::addColumn<QString>("site");   // --site, or none
    QTest::addColumn<bool>("fromInput"); // the list on standard input
    QTest::addColumn<QList<int>>("missingOnA");
    QTest::addColumn<QList<int>>("missingOnB");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QList<int>>("failed");

    QTest::newRow("all saved") << QString() << false << QList<int>{} << QList<int>{0, 1, 2} << 0
                               << QList<int>{};
    QTest::newRow("from standard input")
        << QString() << true << QList<int>{} << QList<int>{} << 0 << QList<int>{};
    // p0 comes from A, p1 from B after A's 404, and p2 from neither, so it fails at the third site
    // and the run exits with 2 although two papers were saved.
    QTest::newRow("one on B alone, one on none")
        << QString() << false << QList<int>{1, 2} << QList<int>{2} << 2 << QList<int>{2};
    // B has only p2, so p0 and p1 fall back to A although B is asked first.
    QTest::newRow("from B, the rest from A")
        << QStringLiteral("b") << false << QList<int>{} << QList<int>{0, 1} << 0 << QList<int>{};
}

void TestBatch::linesAndExitCode()
{
    QFETCH(QString, site);
    QFETCH(bool, fromInput);
    QFETCH(QList<int>, missingOnA);
    QFETCH(QList<int>, missingOnB);
    QFETCH(int, exitCode);
    QFETCH(QList<int>, failed);

    Mirror a(3, missingOnA), b(3, missingOnB);
    setSites({a.server.baseUrl(), b.server.baseUrl(), m_refused});
    QTemporaryDir folder, listFolder;
    const QString list = QDir(listFolder.path()).filePath("refs.txt");
    writeFile(list, listOf(3).toUtf8());
    // A dash makes the run read standard input. The list file exists in either case but is then
    // not named.
    QStringList arguments{"--batch", fromInput ? "-" : list, "--output", folder.path()};
    if (!site.isEmpty())
        arguments << "--site" << site;
    QProcess child;
    start(child, arguments);
    if (fromInput) {
        child.write(listOf(3).toUtf8());
        // Gives the child the end of its input; without it a reader waiting for the end of the
        // list would go on waiting.
        child.closeWriteChannel();
    }
    const Run run = finish(child);

    QCOMPARE(run.exitCode, exitCode);
    QStringList expected;
    // Built in number order, which equals the sorted order of run.lines only while the numbers
    // have one digit.
    for (int n = 0; n < 3; ++n) {
        const QString path = QDir::toNativeSeparators(
            QDir(folder.path()).filePath(QStringLiteral("10.5555_p%1.pdf").arg(n)));
        if (failed.contains(n)) {
            // The reason shown is the refusal by the last site, not the 404s of A and B before it.
            expected << line(n, "失败", failureReason({FailureKind::ConnectionRefused}));
            continue;
        }
        expected << line(n, "已保存", path);
        QCOMPARE(readFile(path), paperOf(n));
    }
    QCOMPARE(run.lines, expected);
    // Both mirrors serve equal bodies, so the saved files cannot tell which one was used; the
    // request count can. The 1 holds for the row with B first, where B lacks two of three papers.
    if (!site.isEmpty())
        QCOMPARE(b.pdfsAsked(), 1); // B first, for the one it has
}

void TestBatch::stoppedBySignal()
{
#ifdef Q_OS_WIN
    QSKIP("no SIGTERM on Windows: the console's Ctrl+C goes the same way");
#else
    // SIGTERM while papers come: the run stops, says so for the rest, and
    // leaves only whole papers.
    Mirror a(4, {}, 64 * 1024);
    setSites({a.server.baseUrl(), m_refused, m_refused});
    // The list lies in a folder of its own because the output folder is later expected to be
    // empty.
    QTemporaryDir folder, listFolder;
    const QString list = QDir(listFolder.path()).filePath("refs.txt");
    writeFile(list, listOf(4).toUtf8());
    QProcess child;
    start(child, {"--batch", list, "--output", folder.path()});
    // Two PDFs must be on their way at once. At 64 KB/s a paper of 96 KB needs about 1.5 seconds,
    // so after the further 300 ms at most some 19 KB have come and none is whole: all four lines
    // must say stopped.
    QVERIFY(QTest::qWaitFor([&] { return a.pdfsAsked() == 2; }, 20000));
    QTest::qWait(300);
    child.terminate();
    const Run run = finish(child);

    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.lines.size(), 4);
    const QString stopped = failureReason({FailureKind::Stopped});
    QCOMPARE(run.lines.filter(QStringLiteral("\t失败\t") + stopped).size(), 4);
    // Hidden files count here, so the two papers cut off must not leave part files either.
    QCOMPARE(filesIn(folder.path()), QStringList());
#endif
}

void TestBatch::killedAndRunAgain()
{
#ifdef Q_OS_WIN
    QSKIP("a kill is tested where a process can be killed mid-write alike");
#else
    // Killed after the first papers: run again, it fetches only what is not
    // whole in the folder, and the killed run's part file goes.
    Mirror a(4, {}, 200 * 1024);
    setSites({a.server.baseUrl(), m_refused, m_refused});
    QTemporaryDir folder, listFolder;
    const QString list = QDir(listFolder.path()).filePath("refs.txt");
    writeFile(list, listOf(4).toUtf8());
    QProcess child;
    start(child, {"--batch", list, "--output", folder.path()});
    // Leaves out hidden files, unlike filesIn(); the difference between the two counts is what
    // shows a part file.
    const auto whole = [&] { return QDir(folder.path()).entryList(QDir::Files).size(); };
    QVERIFY(QTest::qWaitFor([&] { return whole() >= 2; }, 20000));
    child.kill();
    // The result is not used, but the process must be gone before files and requests are counted,
    // or the numbers could still move.
    finish(child);
    const int wholeAtKill = int(whole());
    const int askedAtKill = a.pdfsAsked();
    const QStringList left = filesIn(folder.path());
    // Makes sure the kill came at a useful moment: some papers still to fetch and at least one
    // part file left behind. Otherwise the second run would prove nothing.
    QVERIFY2(wholeAtKill < 4 && left.size() > wholeAtKill, qPrintable(left.join(' ')));

    QProcess again;
    start(again, {"--batch", list, "--output", folder.path()});
    const Run run = finish(again);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.lines.filter(QStringLiteral("\t已存在\t")).size(), wholeAtKill);
    QCOMPARE(run.lines.filter(QStringLiteral("\t已保存\t")).size(), 4 - wholeAtKill);
    // With 2 whole papers and 4 requests at the kill, the total must be 4 + 4 - 2 = 6: the cut-off
    // papers are asked for again, the whole ones not.
    QCOMPARE(a.pdfsAsked(), askedAtKill + 4 - wholeAtKill);
    QCOMPARE(filesIn(folder.path()),
             (QStringList{"10.5555_p0.pdf", "10.5555_p1.pdf", "10.5555_p2.pdf", "10.5555_p3.pdf"}));
    for (int n = 0; n < 4; ++n)
        QCOMPARE(readFile(QDir(folder.path()).filePath(QStringLiteral("10.5555_p%1.pdf").arg(n))),
                 paperOf(n));
#endif
}

int main(int argc, char *argv[])
{
    // Must come before Qt Test sees the arguments, since in the child they are the list run's
    // options and not the test's.
    if (qEnvironmentVariableIsSet(childVariable)) {
        QCoreApplication app(argc, argv);
        // A code that no test expects, so a failure to set up the child is not mistaken for a
        // result of the list run.
        if (!TestMirror::trustTestAuthority())
            return 3;
        const std::optional<BatchRequest> request = batchRequest(app.arguments());
        return request ? runBatch(*request) : 1;
    }
    QCoreApplication app(argc, argv);
    TestBatch test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_batch.moc"
