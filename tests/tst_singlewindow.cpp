// One window for each user: the real program started twice, the second
// handing its DOI to the first; a socket left by a crash; the place the
// starts meet, which only the user can reach.
#include "logic/handover.h"
#include "settings/usersettings.h"
#include "singlewindow.h"

#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {
// The trace lines of the running window: where it listens, and each DOI
// handed to it.
#ifdef Q_OS_WIN
// Qt writes the trace in the system's 8-bit code page, which has no Chinese
// under Wine: the labels' Chinese comes as "?", their Latin letters stay and
// the full-width colon is a colon.
const QString listeningLabel = QStringLiteral("\\?+Doi[?:]");
const QString handedLabel = listeningLabel;
#else
const QString listeningLabel = QStringLiteral("本窗口接收以后的启动交来的Doi：");
const QString handedLabel = QStringLiteral("另一次启动交来的Doi：");
#endif
const QRegularExpression listening(listeningLabel +
                                   QStringLiteral(" \"([^\"]*lintavo-[0-9a-f]{16})\""));
const QRegularExpression handed(handedLabel + QStringLiteral(" \"([^\"]*)\"\\s*$"),
                                QRegularExpression::MultilineOption);

// A start of the real program, its trace on its standard error.
class Start {
public:
    Start(const QProcessEnvironment &environment, const QStringList &arguments)
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(LINTAVO_EXECUTABLE), arguments);
    }
    ~Start()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }
    QString trace()
    {
        m_trace += QString::fromUtf8(m_process.readAllStandardError());
        return m_trace;
    }
    // The server it listens at, once it does; empty until then.
    QString serverName() { return listening.match(trace()).captured(1); }
    // The DOIs later starts handed it (on Windows the listening line's label
    // reads the same: its server's name tells it apart).
    QStringList handedDois()
    {
        QStringList dois;
        for (auto line = handed.globalMatch(trace()); line.hasNext();) {
            const QString doi = line.next().captured(1);
            if (!doi.contains(QLatin1String("lintavo-")))
                dois << doi;
        }
        return dois;
    }
    bool waitUntilListening()
    {
        return QTest::qWaitFor([&] { return !serverName().isEmpty(); }, 20000);
    }
    bool endsAlone(int ms = 20000) { return m_process.waitForFinished(ms); }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QString m_trace;
};

#ifdef Q_OS_UNIX
mode_t modeOf(const QString &path)
{
    struct stat place;
    return ::lstat(QFile::encodeName(path).constData(), &place) == 0 ? place.st_mode : 0;
}

// A socket file with nothing behind it, as a process that died leaves one.
bool leaveDeadSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    qstrncpy(address.sun_path, name.constData(), sizeof(address.sun_path));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}
#endif
} // namespace

class TestSingleWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void privateFolder_data();
    void privateFolder();
    void serverName();
    void secondStartHandsOver();
    void afterACrash();
    void serverAnswers_data();
    void serverAnswers();
    void handedLine_data();
    void handedLine();

private:
    QProcessEnvironment environment() const;

    std::unique_ptr<QTemporaryDir> m_place;
    QString m_config;
    QString m_runtime;
};

void TestSingleWindow::init()
{
    // Each test function its own settings and runtime folder, so its window
    // meets no other test's.
    m_place = std::make_unique<QTemporaryDir>();
    QVERIFY(m_place->isValid());
    m_config = m_place->filePath(QStringLiteral("config"));
    m_runtime = m_place->filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(m_config) && QDir().mkpath(m_runtime));
    QVERIFY(QFile::setPermissions(m_runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner));
}

QProcessEnvironment TestSingleWindow::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("lintavo.debug=true"));
    env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    return env;
}

void TestSingleWindow::privateFolder_data()
{
    QTest::addColumn<QString>("runtime"); // how $XDG_RUNTIME_DIR is
    QTest::addColumn<QString>("own");     // how lintavo-<uid> in the temporary folder is
    QTest::addColumn<QString>("chosen");  // "runtime", "own" or none

    QTest::newRow("the runtime folder") << "private"
                                        << "missing"
                                        << "runtime";
    QTest::newRow("no runtime folder: one of my own, made") << "unset"
                                                            << "missing"
                                                            << "own";
    QTest::newRow("a runtime folder others may enter") << "open"
                                                       << "missing"
                                                       << "own";
    QTest::newRow("a runtime folder that is a link") << "link"
                                                     << "missing"
                                                     << "own";
    QTest::newRow("my own folder, there from before") << "unset"
                                                      << "private"
                                                      << "own";
    QTest::newRow("my own folder, opened to others") << "unset"
                                                     << "open"
                                                     << "";
    QTest::newRow("my own folder's name, a link") << "unset"
                                                  << "link"
                                                  << "";
    QTest::newRow("my own folder's name, another user's") << "unset"
                                                          << "theirs"
                                                          << "";
}

void TestSingleWindow::privateFolder()
{
#ifndef Q_OS_UNIX
    QSKIP("a named pipe on Windows: no folder");
#else
    QFETCH(QString, runtime);
    QFETCH(QString, own);
    QFETCH(QString, chosen);
    if (own == QLatin1String("theirs") && ::geteuid() != 0)
        QSKIP("only root can make another user's folder");

    const QDir place(m_place->path());
    const QString temp = place.filePath(QStringLiteral("tmp"));
    QVERIFY(place.mkdir(QStringLiteral("tmp")) && place.mkdir(QStringLiteral("elsewhere")));
    const QString elsewhere = place.filePath(QStringLiteral("elsewhere"));
    ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
    const QString ownPath = QDir(temp).filePath(QStringLiteral("lintavo-%1").arg(::geteuid()));
    const auto make = [&](const QString &how, const QString &path) {
        const QByteArray at = QFile::encodeName(path);
        if (how == QLatin1String("private") || how == QLatin1String("open") ||
            how == QLatin1String("theirs"))
            QVERIFY(::mkdir(at.constData(), how == QLatin1String("open") ? 0777 : 0700) == 0 &&
                    ::chmod(at.constData(), how == QLatin1String("open") ? 0777 : 0700) == 0);
        if (how == QLatin1String("link"))
            QVERIFY(QFile::link(elsewhere, path));
        if (how == QLatin1String("theirs"))
            QVERIFY(::chown(at.constData(), getpwnam("nobody")->pw_uid, gid_t(-1)) == 0);
    };
    const QString runtimePath =
        runtime == QLatin1String("unset") ? QString() : place.filePath(QStringLiteral("rt"));
    make(runtime, runtimePath);
    make(own, ownPath);

    const QString expected = chosen == QLatin1String("runtime") ? runtimePath
                             : chosen == QLatin1String("own")   ? ownPath
                                                                : QString();
    QCOMPARE(::privateFolder(runtimePath, temp), expected);
    if (chosen == QLatin1String("own"))
        QCOMPARE(modeOf(ownPath) & 07777, mode_t(0700));
    // Nothing that was there is changed.
    if (own == QLatin1String("open"))
        QCOMPARE(modeOf(ownPath) & 07777, mode_t(0777));
#endif
}

void TestSingleWindow::serverName()
{
    const QString a =
        singleWindowServerName(QStringLiteral("/home/a/.config/Lintavo/lintavo.conf"), m_runtime);
    QCOMPARE(
        singleWindowServerName(QStringLiteral("/home/a/.config/Lintavo/lintavo.conf"), m_runtime),
        a);
    QVERIFY(a != singleWindowServerName(QStringLiteral("/home/b/.config/Lintavo/lintavo.conf"),
                                        m_runtime));
#ifdef Q_OS_UNIX
    QVERIFY2(a.startsWith(m_runtime + QLatin1Char('/')), qPrintable(a));
    QCOMPARE(
        singleWindowServerName(QStringLiteral("/home/a/.config/Lintavo/lintavo.conf"), QString()),
        QString());
#endif
}

void TestSingleWindow::secondStartHandsOver()
{
    Start first(environment(), {});
    QVERIFY2(first.waitUntilListening(), qPrintable(first.trace()));
    const QString name = first.serverName();
#ifdef Q_OS_UNIX
    // Where only this user may go, and itself open to no one else.
    QCOMPARE(QFileInfo(name).absolutePath(), QFileInfo(m_runtime).absoluteFilePath());
    QCOMPARE(modeOf(m_runtime) & 077, mode_t(0));
    QVERIFY(S_ISSOCK(modeOf(name)));
    QCOMPARE(modeOf(name) & 077, mode_t(0));
#endif

    // A doi: link, then the desktop entry with no DOI: each hands over and ends.
    const QStringList starts[] = {{QStringLiteral("doi:10.1038/ng.3596")}, {}};
    const QStringList expected{QStringLiteral("10.1038/ng.3596"), QString()};
    for (int i = 0; i < 2; ++i) {
        Start later(environment(), starts[i]);
        QVERIFY2(later.endsAlone(), qPrintable(later.trace()));
        QCOMPARE(later.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.process().exitCode(), 0);
        QVERIFY(later.serverName().isEmpty());
        QVERIFY2(
            QTest::qWaitFor([&] { return first.handedDois() == expected.mid(0, i + 1); }, 5000),
            qPrintable(first.trace()));
    }
    QCOMPARE(first.process().state(), QProcess::Running);

    // Once it has gone, the next start is the window.
#ifdef Q_OS_WIN
    first.process().kill(); // an offscreen window gets no WM_CLOSE from terminate()
    QVERIFY(first.endsAlone());
#else
    first.process().terminate();
    QVERIFY(first.endsAlone());
    QCOMPARE(first.process().exitCode(), 0);
#endif
    Start next(environment(), {});
    QVERIFY2(next.waitUntilListening(), qPrintable(next.trace()));
    QCOMPARE(next.serverName(), name);
}

void TestSingleWindow::afterACrash()
{
#ifndef Q_OS_UNIX
    QSKIP("a pipe goes with the process that made it");
#else
    // A window that crashed leaves its socket: the next start finds no one
    // there, takes the name over and hands nothing to a dead window.
    QString name;
    {
        Start crashed(environment(), {});
        QVERIFY(crashed.waitUntilListening());
        name = crashed.serverName();
        ::kill(pid_t(crashed.process().processId()), SIGKILL);
        QVERIFY(crashed.endsAlone());
    }
    if (!QFileInfo::exists(name))
        QVERIFY(leaveDeadSocket(name));
    QVERIFY(S_ISSOCK(modeOf(name)));

    Start first(environment(), {QStringLiteral("10.1/first")});
    QVERIFY2(first.waitUntilListening(), qPrintable(first.trace()));
    QCOMPARE(first.serverName(), name);
    Start later(environment(), {QStringLiteral("10.1/later")});
    QVERIFY(later.endsAlone());
    QCOMPARE(later.process().exitCode(), 0);
    QVERIFY(QTest::qWaitFor(
        [&] { return first.handedDois() == QStringList{QStringLiteral("10.1/later")}; }, 5000));
#endif
}

void TestSingleWindow::serverAnswers_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("taken");     // what the window says to it
    QTest::addColumn<QByteArray>("got"); // the answer; null: the connection is cut
    QTest::addColumn<QStringList>("dois");

    QTest::newRow("a DOI") << QByteArray("10.1038/ng.3596\n") << true << QByteArray("ok\n")
                           << QStringList{"10.1038/ng.3596"};
    QTest::newRow("no DOI") << QByteArray("\n") << true << QByteArray("ok\n") << QStringList{""};
    QTest::newRow("a window on its way out")
        << QByteArray("10.1/x\n") << false << QByteArray("closing\n") << QStringList{"10.1/x"};
    QTest::newRow("a line without end")
        << QByteArray(9000, 'x') << true << QByteArray() << QStringList();
}

void TestSingleWindow::serverAnswers()
{
    // The running window's side, spoken to as a later start speaks to it.
    QFETCH(QByteArray, sent);
    QFETCH(bool, taken);
    QFETCH(QByteArray, got);
    QFETCH(QStringList, dois);

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
    SingleWindow window;
    QStringList arrived;
    window.listen([&](const QString &doi) {
        arrived << doi;
        return taken;
    });
    QLocalSocket start;
#ifdef Q_OS_UNIX
    const QStringList sockets = QDir(m_runtime).entryList(QDir::System);
    QCOMPARE(sockets.size(), 1);
    start.connectToServer(QDir(m_runtime).filePath(sockets.first()));
#else
    start.connectToServer(singleWindowServerName(openUserSettings()->fileName(), QString()));
#endif
    QVERIFY(start.waitForConnected(5000));
    start.write(sent);
    QByteArray answer;
    QVERIFY(QTest::qWaitFor(
        [&] {
            answer += start.readAll();
            return answer.endsWith('\n') || start.state() == QLocalSocket::UnconnectedState;
        },
        5000));
    QCOMPARE(answer.isEmpty() ? QByteArray() : answer, got);
    QCOMPARE(arrived, dois);
}

void TestSingleWindow::handedLine_data()
{
    QTest::addColumn<QString>("doi");    // as the start was given it
    QTest::addColumn<QString>("handed"); // as the window takes it
    QTest::newRow("a DOI") << QStringLiteral("10.1038/ng.3596")
                           << QStringLiteral("10.1038/ng.3596");
    QTest::newRow("none") << QString() << QString();
    QTest::newRow("white space around it")
        << QStringLiteral(" 10.1/x\t") << QStringLiteral("10.1/x");
    QTest::newRow("a line break inside: whole, to be refused")
        << QStringLiteral("10.1/a\n10.1/b") << QStringLiteral("10.1/a 10.1/b");
    QTest::newRow("Chinese") << QStringLiteral("10.1/论文") << QStringLiteral("10.1/论文");
    const QString longest(int(maxHandOverBytes), QLatin1Char('x'));
    QTest::newRow("past the bound: cut there") << longest + QStringLiteral("yz") << longest;
}

void TestSingleWindow::handedLine()
{
    QFETCH(QString, doi);
    QFETCH(QString, handed);
    const QByteArray line = handOverMessage(doi);
    QVERIFY(line.endsWith('\n'));
    QCOMPARE(line.count('\n'), 1);
    QCOMPARE(handedDoi(line), handed);
    QCOMPARE(handedDoi(line.chopped(1)), handed); // its end not yet there
}

QTEST_MAIN(TestSingleWindow)
#include "tst_singlewindow.moc"
