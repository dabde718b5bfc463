/*
 * Tests the download window against a local mirror that misbehaves: it stalls, trickles, redirects
 * in circles or sends far too much, while other tests take away disk space, rights, the folder or
 * the process itself. A test sets the mirror's routes first, then starts a download through the
 * window, waits for it to end and compares the boxes seen, the file at the path and the folder's
 * contents. Some tests start this same program again as a child, and an environment variable tells
 * the child which part to play. Limits and permissions are process-wide or on disk, so scope
 * objects put them back.
 */
#include "expectedboxes.h"
#include "failureprint.h"
#include "lintavotestpeer.h"
#include "logic/linkscanner.h"
#include "mirrorsession.h"
#include "processprobe.h"
#include "shutdownsignals.h"
#include "testpaper.h"
#include "windowparts.h"

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <memory>
#ifndef Q_OS_WIN
#include <csignal>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using Peer = LintavoTestPeer;

namespace {
// The body up to `at`, then nothing for `pauseMs`, then the rest.
MirrorRoute stallingAt(const QByteArray &body, int at, int pauseMs)
{
    // The two chunks always add up to the whole body: a body of 600000 bytes cut at 300000 goes
    // out as two halves with the pause between them. An `at` of zero would make the first chunk
    // empty.
    MirrorRoute route;
    route.chunks << body.left(at) << body.mid(at);
    route.pauseMs = pauseMs;
    return route;
}

#ifdef Q_OS_WIN
// Windows has no limit on the size of a process's files; a full disk would
// need a volume of its own.
class FileSizeLimit {
public:
    // Never active, so diskFull() skips itself on Windows instead of passing without a limit.
    explicit FileSizeLimit(qint64) {}
    bool active() const { return false; }
};
#else
// Every write past `bytes` fails with EFBIG, in the whole process, while it lives.
class FileSizeLimit {
public:
    // SIGXFSZ ends a process by default, so it is ignored before the limit drops; only then does a
    // write past the limit come back as an error. Only the soft limit is lowered, which lets the
    // destructor raise it again without privileges. qMin keeps it within the hard limit, as
    // setrlimit refuses a soft limit above that.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_previous;
        limited.rlim_cur = qMin(bytes, m_previous.rlim_max);
        m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // The limit goes back first. With the old handler restored while the low limit still held, a
    // large write in between could end the process.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // A copy would restore the limit and the handler a second time, at a moment of its own.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool active() const { return m_active; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    // Stays false if setrlimit fails, so that the caller can skip rather than test without a
    // limit.
    bool m_active = false;
};
#endif

// A mirror with a thread of its own, so that it keeps sending while the
// window's thread is blocked.
class ThreadedMirror {
public:
    // The context object moves to the thread before anything is sent to it, so calls made through
    // it run there. The mirror is created inside such a call and therefore belongs to that thread
    // and is served by its event loop.
    ThreadedMirror()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        onItsThread([this] {
            m_mirror = new TestMirror;
            // A constructor cannot fail a test by QVERIFY, so a mirror that does not listen ends
            // the whole program here.
            if (!m_mirror->listen())
                qFatal("the test mirror could not start");
            m_baseUrl = m_mirror->baseUrl();
        });
    }
    // The mirror must be deleted on its own thread while the event loop still runs, since the call
    // is delivered by that loop. Only then may the loop quit. The wait comes before the members
    // are destroyed, because destroying a running QThread is fatal.
    ~ThreadedMirror()
    {
        onItsThread([this] { delete m_mirror; });
        m_thread.quit();
        m_thread.wait();
    }
    // Needs no lock: the string is written once, inside the constructor's blocking call, and not
    // changed afterwards.
    QString baseUrl() const { return m_baseUrl; }
    void setRoute(const QByteArray &path, const MirrorRoute &route)
    {
        // Capturing by reference is sound because onItsThread() returns only after the call has
        // run, so both arguments are still alive.
        onItsThread([&] { m_mirror->setRoute(path, route); });
    }

private:
    void onItsThread(const std::function<void()> &call)
    {
        // Blocks the caller until the thread has run the call. Calling this from the mirror's own
        // thread would deadlock, as the thread would wait for itself.
        QMetaObject::invokeMethod(&m_context, call, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject m_context;
    TestMirror *m_mirror = nullptr; // lives and dies on the thread
    QString m_baseUrl;
};

// Runs the event loop as the program's own does, without the pauses of
// QTest::qWait, which would pace the transfer by themselves.
bool runUntilBox(const ModalDriver &driver, int timeoutMs)
{
    // A timer looks for a box every 20 ms and quits the loop, and a second timer quits it at the
    // deadline. The result is read again after the loop, so a timeout gives false unless a box
    // came at the last moment. Both timers are tied to objects of this scope and cannot fire into
    // a loop that is gone.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!driver.boxes().isEmpty())
            loop.quit();
    });
    check.start(20);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return !driver.boxes().isEmpty();
}
} // namespace

// Faults along the way, each through the real window and a local mirror: the
// user sees the right box, and no partial file replaces what was at the path.
class TestFaults : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() before the tests and calls a slot ending in _data to supply the
    // rows for the test of the same name.
    void initTestCase();
    void diskFull();
    void saveFailures_data();
    void saveFailures();
    void sharedFolder_data();
    void sharedFolder();
    void twoProcessesOnePath();
    void shutdownDuringTransfer_data();
    void shutdownDuringTransfer();
    void folderRemovedDuringTransfer();
    void stall_data();
    void stall();
    void trickle();
    void hugePageWithoutElement();
    void busyWindowDuringHugePdf();
    void redirectLoop_data();
    void redirectLoop();
    void hundredAttempts();
    void lingeringPages();

private:
    // Runs the current row again in this program as nobody; `shared` names
    // a folder made for it, handed over in LINTAVO_TEST_SHARED_FOLDER.
    void runRowUnprivileged(const QString &shared = QString());
};

void TestFaults::initTestCase()
{
    // If this fails, Qt Test runs none of the tests, which is right since each would fail at its
    // first request to the mirror.
    QVERIFY(TestMirror::trustTestAuthority());
}

void TestFaults::diskFull()
{
    // The paper has to be larger than the 64 KiB limit below, or no write would fail and the
    // download would end saved.
    MirrorSession s;
    s.servePaper(inChunks(paper, 32 * 1024, 50));
    const QString path = s.placeUserFile();
    {
        // Well above what anything but the PDF writes meanwhile.
        FileSizeLimit limit(64 * 1024);
        if (!limit.active())
            QSKIP("the file size limit cannot be set here");
        // The download must end inside this block. The limit is lifted at the closing brace, and a
        // write after that would succeed.
        s.downloadTo(path);
        QVERIFY(s.waitForEnd());
    }
    // Comparing the whole list also proves that exactly one box came, which makes the first()
    // below valid.
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{transferFailedBox()});
    // The file size limit is no full disk: the write just failed.
    QCOMPARE(s.driver.boxes().first().informative, failureReason({FailureKind::CannotWrite}));
    const QStringList failures = s.trace.startingWith(QStringLiteral("PDF下载失败："));
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().contains(QLatin1String("write error")), qPrintable(failures.first()));
    // The first failed write ended the transfer.
    QVERIFY2(s.watch->pdfBytes() < paper.size(), qPrintable(QString::number(s.watch->pdfBytes())));
    // The user's old file is intact and the listing holds nothing beside it, so the partial
    // download was removed and not moved into place.
    QCOMPARE(readFile(path), userFile);
    QCOMPARE(s.filesInFolder(), QStringList{QStringLiteral("paper.pdf")});
    QCOMPARE(progressBar(*s.window)->value(), 0);
}

void TestFaults::saveFailures_data()
{
    // Each row gives its values in the order of these columns: where, fileThere, unprivileged,
    // failure.
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("fileThere");
    // Root writes where others may not: such rows run as an unprivileged user.
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<Failure>("failure"); // why, under the box

    const Failure notPermitted{FailureKind::NotPermitted};
    QTest::newRow("folder missing")
        << QStringLiteral("missing") << false << false << Failure{FailureKind::FolderMissing};
    QTest::newRow("name too long")
        << QStringLiteral("long name") << false << false << Failure{FailureKind::NameTooLong};
    QTest::newRow("read-only file")
        << QStringLiteral("read-only file") << true << true << notPermitted;
    QTest::newRow("read-only folder") << QStringLiteral("locked") << false << true << notPermitted;
    // Without a temporary file the save would have to empty the user's file first.
    QTest::newRow("read-only folder, a writable file there")
        << QStringLiteral("locked") << true << true << notPermitted;
}

void TestFaults::saveFailures()
{
    QFETCH(QString, where);
    QFETCH(bool, fileThere);
    QFETCH(bool, unprivileged);
    QFETCH(Failure, failure);

#ifdef Q_OS_WIN
    Q_UNUSED(unprivileged);
    if (where == QLatin1String("locked"))
        QSKIP("a folder's read-only attribute does not stop new files on Windows");
    if (where == QLatin1String("long name"))
        QSKIP("Windows counts a name's length in characters, and these 104 fit");
#else
    // Root passes the permission checks these rows rely on, so the save would succeed. The child
    // runs the same row with another user id, does not enter this branch and carries out the test
    // below; the parent only judges its result.
    if (unprivileged && geteuid() == 0) {
        runRowUnprivileged();
        return;
    }
#endif
    MirrorSession s;
    s.servePaper(inChunks(paper, 32 * 1024));
    // The folder "gone" is named but never created, which is what makes the "missing" row fail.
    const QString folder = s.savePath(where == QLatin1String("missing") ? QStringLiteral("gone")
                                                                        : QStringLiteral("papers"));
    if (where != QLatin1String("missing"))
        QVERIFY(QDir().mkdir(folder));
    // 100 characters pass the dialog's own length check; their 304 bytes do
    // not fit the file system.
    const QString name = where == QLatin1String("long name")
                             ? QString(100, QChar(0x8bba)) + QStringLiteral(".pdf")
                             : QStringLiteral("paper.pdf");
    // In the "long name" row each of the 100 characters takes three bytes in UTF-8, so the name
    // has 300 bytes plus four for ".pdf", 304 in all. Common Linux file systems stop at 255 bytes
    // for one name.
    const QString path = folder + QLatin1Char('/') + name;
    if (fileThere)
        writeFile(path, userFile);
    // Only the write rights are left out. The execute rights have to stay, because without them
    // the folder could not be entered and the checks at the end could not look at the files in it.
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther;
    if (where == QLatin1String("read-only file"))
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadOther));
    // Comes after writeFile() above: in a folder without write rights the user's file could no
    // longer be created.
    if (where == QLatin1String("locked"))
        QVERIFY(QFile::setPermissions(folder, readOnly));
    // Gives the write rights back even when a QVERIFY below returns early. Being declared after
    // the session, the guard runs before the session is destroyed, so its folder can still be
    // cleared. In rows without the folder or file the calls just fail, which does no harm.
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(folder, readOnly | QFileDevice::WriteOwner);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    });
    QVERIFY(s.downloadToEnd(path));
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{saveFailedBox()});
    QCOMPARE(s.driver.boxes().first().informative, failureReason(failure));
    // The prefix alone is not enough for the check that follows: the line must be more than two
    // characters longer, so a bare prefix with a colon and a space would not pass.
    const QStringList openErrors = s.trace.startingWith(QStringLiteral("file open error"));
    QCOMPARE(openErrors.size(), 1);
    // The reason comes with it.
    QVERIFY2(openErrors.first().size() > QStringLiteral("file open error").size() + 2,
             qPrintable(openErrors.first()));
    // The paper, if it was asked for while the dialog was open, was let go.
    QCOMPARE(s.mirror.requestedPaths().first(), pagePath);
    QVERIFY(s.mirror.requestedPaths().size() == 1 ||
            s.trace.contains(QStringLiteral("提前开始的PDF下载已停止，其文件已删除")));
    QCOMPARE(MirrorSession::earlyFilesLeft(), QStringList());
    QVERIFY(downloadButton(*s.window)->isEnabled());
    // Hidden files are listed too, so that a leftover part file, whose name begins with a dot,
    // would show up.
    if (where != QLatin1String("missing"))
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 fileThere ? QStringList{name} : QStringList());
    if (fileThere)
        QCOMPARE(readFile(path), userFile);
}

// Copies the program and the certificates to a temporary folder, gives them to nobody, starts the
// copy there with only the current row and checks its output. A QVERIFY that fails here returns
// from this function alone, so callers must return right after it and do nothing that relies on
// its success.
void TestFaults::runRowUnprivileged(const QString &shared)
{
#ifndef Q_OS_WIN
    // The same row, in this program run again as nobody. Wherever the build
    // lives (a root-only home, say), the copy of the program and of the test
    // certificates is in a folder of nobody's own.
    const passwd *nobody = getpwnam("nobody");
    QVERIFY2(nobody, "the user nobody is needed to run this row as root");
    QTemporaryDir staging;
    QVERIFY(staging.isValid());
    const QDir place(staging.path());
    const QString program = place.filePath(QStringLiteral("tst_faults"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QVERIFY(place.mkdir(QStringLiteral("certs")) && place.mkdir(QStringLiteral("config")));
    const QDir certs(TestMirror::certificateFolder());
    for (const QString &name : certs.entryList(QDir::Files))
        QVERIFY(QFile::copy(certs.filePath(name), place.filePath(QStringLiteral("certs/") + name)));
    // The empty name stands for the staging folder itself. QTemporaryDir opens its folder to the
    // owner only, so nobody could not even enter it without owning it.
    for (const QString &name : {QString(), QStringLiteral("tst_faults"), QStringLiteral("certs"),
                                QStringLiteral("config")}) {
        const QByteArray path = QFile::encodeName(place.filePath(name));
        QVERIFY(::chown(path.constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    }
    // The copies keep the permissions of the originals, which may let only the owner read them, so
    // each file changes hands as well.
    for (const QString &name : certs.entryList(QDir::Files)) {
        const QByteArray path = QFile::encodeName(place.filePath(QStringLiteral("certs/") + name));
        QVERIFY(::chown(path.constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    }

    // Qt Test takes a function and a row as one argument, for example "saveFailures:read-only
    // file", and then runs just that row.
    const QString row =
        QStringLiteral("%1:%2").arg(QString::fromLatin1(QTest::currentTestFunction()),
                                    QString::fromLatin1(QTest::currentDataTag()));
    QProcess child;
    // The child starts from this process's environment, but home, settings and certificates point
    // into the staging folder, since nobody may have no access to the places root uses.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), staging.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), place.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("LINTAVO_TEST_SETTINGS"),
                       place.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("LINTAVO_TEST_CERT_DIR"),
                       place.filePath(QStringLiteral("certs")));
    // This folder belongs to the session of the user who started the tests and is closed to
    // others.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!shared.isEmpty())
        environment.insert(QStringLiteral("LINTAVO_TEST_SHARED_FOLDER"), shared);
    // The sanitizer pass names its leak suppressions by a path of the build's.
    QString sanitizerOptions = environment.value(QStringLiteral("LSAN_OPTIONS"));
    // Options are separated by colons, so the match ends at the next one:
    // "suppressions=/build/a.supp:verbosity=1" yields "/build/a.supp". Without such an option the
    // variable is handed on unchanged.
    const QRegularExpression suppressions(QStringLiteral("suppressions=([^:]+)"));
    const QRegularExpressionMatch named = suppressions.match(sanitizerOptions);
    if (named.hasMatch()) {
        const QString copy = place.filePath(QStringLiteral("lsan.supp"));
        QVERIFY(QFile::copy(named.captured(1), copy));
        // The copy still belongs to root, so it is the read right for others that lets the child
        // open it.
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ReadOther);
        environment.insert(QStringLiteral("LSAN_OPTIONS"),
                           sanitizerOptions.replace(named.captured(1), copy));
    }
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The current folder may be one that nobody cannot enter.
    child.setWorkingDirectory(staging.path());
    // setpriv switches the user and group and then runs the program in its own place, so the exit
    // status seen here is the test's. Clearing the groups matters because root's supplementary
    // groups would otherwise still grant access.
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=nobody"),
                 QStringLiteral("--regid=") + QString::number(nobody->pw_gid),
                 QStringLiteral("--clear-groups"), program, row});
    QVERIFY2(child.waitForStarted(), "setpriv (util-linux) is needed to run this row as root");
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    // The child's merged output is the failure message, as its own reports would not be seen
    // otherwise.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
    // A skipped row also exits with 0, so the PASS line is required too. Qt Test prints the row in
    // brackets: "saveFailures:read-only file" becomes "saveFailures(read-only file" and the
    // closing bracket is added. Each colon is replaced, so a row name used here must not contain
    // one.
    QVERIFY2(output.contains("PASS   : TestFaults::" + row.toUtf8().replace(':', '(') + ')'),
             output.constData());
#endif
}

void TestFaults::sharedFolder_data()
{
    // Only the row with the user's own link expects a save. In the others the save must fail and
    // leave each file and link as it was.
    QTest::addColumn<QString>("name"); // what the user saves to, in a folder like /tmp
    QTest::addColumn<bool>("saved");

    QTest::newRow("another user's link to my file") << "planted.pdf" << false;
    QTest::newRow("another user's dangling link into my home") << "dangling.pdf" << false;
    QTest::newRow("another user's file") << "theirs.pdf" << false;
    QTest::newRow("my own link") << "mine.pdf" << true;
}

// Runs in two roles. Root builds the shared folder and starts the row again as nobody, naming the
// folder in the environment; the child finds the name and does the download. In a sticky folder
// open to all, Linux with its link protection follows a link only if it belongs to the user
// following it or to the folder's owner, so daemon's links are refused and nobody's own link
// works.
void TestFaults::sharedFolder()
{
    // In a folder anyone may write to, another user's links are followed only
    // as the kernel would, and another user's file is not to be replaced.
    QFETCH(QString, name);
    QFETCH(bool, saved);
#ifdef Q_OS_WIN
    QSKIP("Windows folders have no sticky bit");
#else
    const QString shared = qEnvironmentVariable("LINTAVO_TEST_SHARED_FOLDER");
    if (shared.isEmpty()) {
        if (geteuid() != 0)
            QSKIP("only root can make another user's files for this row");
        // As root: the shared folder (root's, sticky, open to all), a file of
        // the user's (nobody's) and the links and file of a third user (daemon's).
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QByteArray at = QFile::encodeName(folder.path());
        // QTemporaryDir makes the folder private, so it is opened here; the leading 1 in the mode
        // is the sticky bit.
        QVERIFY(::chmod(at.constData(), 01777) == 0);
        // getpwnam's answer is overwritten by its next call: the ids are kept at once.
        const passwd *found = getpwnam("nobody");
        QVERIFY(found);
        const uid_t user = found->pw_uid;
        found = getpwnam("daemon");
        QVERIFY(found);
        const uid_t other = found->pw_uid;
        // A group id of -1 tells chown to leave the group as it is.
        const auto make = [&](const QString &file, const QByteArray &content, uid_t owner) {
            writeFile(folder.filePath(file), content);
            return ::chown(QFile::encodeName(folder.filePath(file)).constData(), owner,
                           gid_t(-1)) == 0;
        };
        QVERIFY(make(QStringLiteral("notes.txt"), userFile, user));
        QVERIFY(make(QStringLiteral("theirs.pdf"), userFile, other));
        // lchown changes the link itself. Plain chown would follow it, handing notes.txt to daemon
        // in one case and failing on the absent target in the other.
        const auto link = [&](const QString &to, const QString &file) {
            const QByteArray from = QFile::encodeName(folder.filePath(file));
            return ::symlink(QFile::encodeName(to).constData(), from.constData()) == 0 &&
                   ::lchown(from.constData(), other, gid_t(-1)) == 0;
        };
        QVERIFY(link(folder.filePath(QStringLiteral("notes.txt")), QStringLiteral("planted.pdf")));
        // No file named "profile" exists. The child checks that it still does not, since a save
        // that followed this link would create it.
        QVERIFY(link(folder.filePath(QStringLiteral("profile")), QStringLiteral("dangling.pdf")));
        // Returns only after the child has ended, so the temporary folder outlives its use.
        runRowUnprivileged(folder.path());
        return;
    }
    // As the user (nobody).
    const QDir folder(shared);
    // Created here and not by root, because the link has to belong to the user who saves through
    // it.
    if (name == QLatin1String("mine.pdf"))
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("notes.txt")), folder.filePath(name)));
    // QDir lists a link whose target does not exist only with the System flag, so without it
    // dangling.pdf would be left out of the comparison.
    const QStringList before =
        folder.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    MirrorSession s;
    s.servePaper(MirrorRoute::body(paper));
    QVERIFY(s.downloadToEnd(folder.filePath(name)));
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{saved ? savedBox() : saveFailedBox()});
    // Saving through the user's own link writes the paper to notes.txt, the link's target, while
    // the link stays a link and the folder's listing is unchanged.
    QCOMPARE(readFile(folder.filePath(QStringLiteral("notes.txt"))), saved ? paper : userFile);
    QCOMPARE(readFile(folder.filePath(QStringLiteral("theirs.pdf"))), userFile);
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("profile"))));
    // In the refused rows the path is turned down before the PDF is asked for: the page is the
    // only request.
    if (!saved)
        QCOMPARE(s.mirror.requestedPaths(), QList<QByteArray>{pagePath});
    QCOMPARE(
        folder.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
        before);
#endif
}

void TestFaults::twoProcessesOnePath()
{
    // Two windows in two processes save to one path: a slow paper first, a
    // quick one a moment later. The newer download alone puts its file there;
    // the older ends without a word, as a newer one in its own window ends it.
    const QString childPath = qEnvironmentVariable("LINTAVO_TEST_OLDER_WRITER");
    // The child's role, the older download. Its 400 KiB go out in 25 chunks of 16 KiB, slowly
    // enough for the parent to overtake it.
    if (!childPath.isEmpty()) {
        MirrorSession s;
        s.servePaper(inChunks(pdfBody(400 * 1024), 16 * 1024, 100));
        s.downloadTo(childPath);
        // Both halves are needed: "no transfer now" alone is already true before the first one
        // begins.
        QVERIFY(QTest::qWaitFor([&] { return s.watch->transfers() == 1 && !s.watch->transfer(); },
                                60000));
        QVERIFY(s.waitForEnd(0));
        QVERIFY(s.driver.boxes().isEmpty());
        QCOMPARE(s.trace.startingWith(QStringLiteral("PDF下载已由同一文件的新下载取代")).size(), 1);
        return;
    }
    MirrorSession s;
    const QString path = s.placeUserFile();
    QProcess older;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable is set only for the child. It selects the branch above, so the child does not
    // start another child.
    environment.insert(QStringLiteral("LINTAVO_TEST_OLDER_WRITER"), path);
    older.setProcessEnvironment(environment);
    older.setProcessChannelMode(QProcess::MergedChannels);
    older.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(QTest::currentTestFunction())});
    QVERIFY(older.waitForStarted());
    // The hidden part file is the sign that the other process has begun. Starting sooner could
    // make this window's download the older one and turn the expected outcome round.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return !QDir(s.folder.path())
                                 .entryList({QStringLiteral(".paper.pdf.*.part")},
                                            QDir::Files | QDir::Hidden)
                                 .isEmpty();
                 },
                 30000),
             "the older download did not begin");
    s.servePaper(MirrorRoute::body(paper));
    QVERIFY(s.downloadToEnd(path));
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{savedBox()});
    QVERIFY(older.waitForFinished(60000));
    const QByteArray output = older.readAll();
    QVERIFY2(older.exitStatus() == QProcess::NormalExit && older.exitCode() == 0,
             output.constData());
    // The file holds this window's paper even after the other process has ended, so the older
    // download did not write over it on its way out.
    QCOMPARE(readFile(path), paper);
    QCOMPARE(s.filesInFolder(), QStringList{QStringLiteral("paper.pdf")});
}

void TestFaults::shutdownDuringTransfer_data()
{
    QTest::addColumn<int>("signal");
#ifndef Q_OS_WIN
    QTest::newRow("SIGTERM, a session ending") << int(SIGTERM);
    QTest::newRow("SIGINT, Ctrl+C in a terminal") << int(SIGINT);
    QTest::newRow("SIGHUP, the terminal gone") << int(SIGHUP);
#else
    QTest::newRow("no POSIX signals") << 0; // a row to skip: none would be an error
#endif
}

void TestFaults::shutdownDuringTransfer()
{
    // The program told to end mid-transfer closes its window: the user's file
    // stays, and no hidden part file is left behind.
    QFETCH(int, signal);
#ifdef Q_OS_WIN
    Q_UNUSED(signal);
    QSKIP("POSIX signals");
#else
    const QString childFolder = qEnvironmentVariable("LINTAVO_TEST_SIGNAL_FOLDER");
    // The child's role: it runs the window with a real event loop until the signal closes it. It
    // is started for one row but does not use the signal's number; the parent sends it.
    if (!childFolder.isEmpty()) {
        // The program, in a process of its own that the signal ends.
        MirrorSession s;
        s.servePaper(inChunks(paper, 8 * 1024, 200));
        // Set up before the download starts. The parent signals as soon as it sees a part file,
        // and by then the signal must already be handled.
        closeOnShutdown(s.window.get());
        // Starts the download from inside exec(), so that the loop is already running when the
        // signal asks the window to close.
        QTimer::singleShot(0, s.window.get(), [&] {
            s.downloadTo(QDir(childFolder).filePath(QStringLiteral("paper.pdf")));
        });
        // A return of 0 shows an orderly end of the event loop. No box may have come either:
        // unlike a close by the user in trickle(), a shutdown does not ask whether to quit.
        QCOMPARE(qApp->exec(), 0);
        QVERIFY(s.driver.boxes().isEmpty());
        return;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("paper.pdf"));
    writeFile(path, userFile);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LINTAVO_TEST_SIGNAL_FOLDER"), folder.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("%1:%2").arg(QString::fromLatin1(QTest::currentTestFunction()),
                                             QString::fromLatin1(QTest::currentDataTag()))});
    QVERIFY(child.waitForStarted());
    const auto hidden = [&] {
        return QDir(folder.path())
            .entryList({QStringLiteral(".paper.pdf.*.part")}, QDir::Files | QDir::Hidden);
    };
    // Waits for the part file so that the signal arrives during the transfer and there is
    // something to clean up.
    QVERIFY2(QTest::qWaitFor([&] { return !hidden().isEmpty(); }, 30000), "no transfer began");
    QVERIFY(::kill(pid_t(child.processId()), signal) == 0);
    QVERIFY(child.waitForFinished(30000));
    const QByteArray output = child.readAll();
    // A child killed by an unhandled signal would be reported as a crash exit, so this tells a
    // handled signal from a deadly one.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
    QCOMPARE(readFile(path), userFile);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("paper.pdf")});
#endif
}

void TestFaults::folderRemovedDuringTransfer()
{
#ifdef Q_OS_WIN
    QSKIP("Windows keeps a folder while a file in it is open, so it cannot vanish mid-transfer");
#endif
    MirrorSession s;
    s.servePaper(inChunks(paper, 16 * 1024, 100));
    const QString folder = s.savePath(QStringLiteral("papers"));
    QVERIFY(QDir().mkdir(folder));
    s.downloadTo(s.placeUserFile(QStringLiteral("papers/paper.pdf")));
    // Bytes must have arrived before the folder goes, or the failure would be one of opening the
    // file and not of a running transfer.
    QVERIFY(QTest::qWaitFor([&] { return s.watch->pdfBytes() > 0; }, 10000));
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(s.waitForEnd());
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{transferFailedBox()});
    QCOMPARE(s.driver.boxes().first().informative, failureReason({FailureKind::FolderMissing}));
    QCOMPARE(s.trace.startingWith(QStringLiteral("PDF下载失败：")).size(), 1);
    // The failing download must not create the folder again, and the listing below shows that it
    // left no file beside it.
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(
        QDir(s.folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
}

void TestFaults::stall_data()
{
    QTest::addColumn<bool>("inPage");
    QTest::newRow("in the PDF") << false;
    QTest::newRow("in the page, before the element") << true;
}

void TestFaults::stall()
{
    QFETCH(bool, inPage);

    // Every stall lasts three times the shortened timeout; without it, both would end saved.
    const QByteArray bigPaper = pdfBody(600 * 1000);
    MirrorSession s;
    // One second against a pause of three, so a stall is cut off long before the rest would come.
    engineOf(*s.window)->setTransferTimeout(1000);
    const QByteArray page = MirrorSession::articlePage(s.pdfUrl(pdfPath.mid(1) + "#view=FitH"));
    // The page is cut just before its "<iframe", so no link is known when the stall begins. In the
    // other row the page comes whole and the PDF stops at byte 300000 of 600000.
    s.mirror.setRoute(pagePath, inPage ? stallingAt(page, page.indexOf("<iframe"), 3000)
                                       : MirrorRoute::body(page));
    s.mirror.setRoute(pdfPath,
                      inPage ? MirrorRoute::body(paper) : stallingAt(bigPaper, 300 * 1000, 3000));
    const QString path = s.placeUserFile();
    // The highest value is recorded as it happens, because the bar is back at 0 after a failed
    // transfer. Half of the paper is 50 percent; the check accepts 49 to allow for rounding.
    int barPeak = 0;
    connect(progressBar(*s.window), &QProgressBar::valueChanged, this,
            [&](int value) { barPeak = qMax(barPeak, value); });
    QVERIFY(s.downloadToEnd(path));
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{inPage ? pageFailedBox() : transferFailedBox()});
    // Through the stall the bar showed what had come: half the paper.
    if (!inPage)
        QVERIFY2(barPeak >= 49, qPrintable(QString::number(barPeak)));
    // The save dialog opens only once the page has given its link, so a stall in the page ends
    // before a name is ever suggested.
    QCOMPARE(s.driver.suggestedNames().size(), inPage ? 0 : 1);
    QCOMPARE(readFile(path), userFile);
    QCOMPARE(s.filesInFolder(), QStringList{QStringLiteral("paper.pdf")});
    QVERIFY(QTest::qWaitFor([&] { return s.mirror.openConnections() == 0; }, 5000));
}

void TestFaults::trickle()
{
    // One byte a second, under a two-second timeout: the transfer lives on
    // until the user closes the window.
    MirrorSession s;
    // Twice the pause between bytes. The test tells a timeout that restarts with arriving data
    // from one that limits the whole transfer.
    engineOf(*s.window)->setTransferTimeout(2000);
    const QByteArray small = pdfBody(2000);
    // The first 1000 bytes form one chunk and the other 1000 follow one by one, about 1000 seconds
    // in all, so the transfer cannot finish by itself during the test.
    MirrorRoute trickling = MirrorRoute::body(small.left(1000));
    for (int at = 1000; at < small.size(); ++at)
        trickling.chunks << small.mid(at, 1);
    trickling.pauseMs = 1000;
    s.servePaper(trickling);
    const QString path = s.placeUserFile();

    // These starting values fail the checks below if the inner timer never ran.
    bool runningAtClose = false;
    int failuresAtClose = -1;
    qint64 receivedAtClose = 0;
    QTimer::singleShot(0, s.window.get(), [&] {
        s.downloadTo(path);
        // After 5.5 seconds more than two timeouts have passed and about five single bytes have
        // come, near 1005 in all. The check asks for 1003, which leaves room for a slow start. The
        // state is read before close(), since closing ends the transfer.
        QTimer::singleShot(5500, s.window.get(), [&] {
            const PdfTransfer *pdf = s.watch->transfer();
            runningAtClose = pdf && pdf->isRunning();
            receivedAtClose = s.watch->pdfBytes();
            failuresAtClose = s.trace.startingWith(QStringLiteral("PDF下载失败：")).size();
            s.window->close();
        });
    });
    QCOMPARE(qApp->exec(), 0);
    QVERIFY(runningAtClose);
    QCOMPARE(failuresAtClose, 0);
    QVERIFY2(receivedAtClose >= 1003, qPrintable(QString::number(receivedAtClose)));
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{quitQuestionBox()});
    QCOMPARE(readFile(path), userFile);
    QCOMPARE(s.filesInFolder(), QStringList{QStringLiteral("paper.pdf")});
    QVERIFY(QTest::qWaitFor([&] { return s.mirror.openConnections() == 0; }, 5000));
}

void TestFaults::hugePageWithoutElement()
{
    // 100 MiB of text, the element only at its very end: a program that read
    // it all would find the link.
    MirrorSession s(MirrorSession::Trace::Off);
    const QByteArray line = "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\n";
    // Rounded up and then cut to size: a line has 64 bytes, so 16385 copies make 1048640 bytes,
    // and left() keeps exactly 1048576.
    const QByteArray mebibyte = line.repeated(1024 * 1024 / line.size() + 1).left(1024 * 1024);
    MirrorRoute huge;
    for (int i = 0; i < 100; ++i)
        huge.chunks << mebibyte; // shared, so the mirror holds one copy
    huge.chunks << MirrorSession::articlePage(s.mirror.baseUrl().toUtf8() + "files/paper.pdf#v");
    s.mirror.setRoute(pagePath, huge);
    s.mirror.setRoute(pdfPath, MirrorRoute::body(paper));

    // Taken after the page is built, so the growth measured is that of the download. Where the
    // peak cannot be reset, the final size stands in for it and may miss a rise in between.
    const qint64 before = ProcessProbe::residentKiB();
    const bool peakKnown = ProcessProbe::resetPeak();
    s.downloadTo(s.savePath(QStringLiteral("paper.pdf")));
    QVERIFY(s.waitForEnd(1, 60000));
    const qint64 grown =
        (peakKnown ? ProcessProbe::peakKiB() : ProcessProbe::residentKiB()) - before;

    QCOMPARE(s.driver.boxes(), QList<SeenModal>{pageFailedBox()});
    QVERIFY(s.driver.suggestedNames().isEmpty());
    // The PDF has a route that would work, so its absence from the requests shows that the link at
    // the end was never reached.
    QCOMPARE(s.mirror.requestedPaths(), QList<QByteArray>{pagePath});
    const qint64 received = s.watch->pageBytes();
    const QString got = QString::number(received);
    // The two bounds show that reading stopped because of the limit: it went past it, but by less
    // than the limit again, which leaves room for data already on its way.
    QVERIFY2(received > LinkScanner::maxPageBytes, qPrintable(got));
    QVERIFY2(received < 2 * LinkScanner::maxPageBytes, qPrintable(got));
    if (ProcessProbe::memoryIsMeaningful)
        QVERIFY2(grown < 200 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));
    QVERIFY(QTest::qWaitFor([&] { return s.mirror.openConnections() == 0; }, 5000));
}

void TestFaults::busyWindowDuringHugePdf()
{
    // 256 MiB while the window's thread is blocked for 1.5 s halfway: the
    // network must wait for the reader, not pile the PDF up in memory.
    constexpr int mebibyte = 1024 * 1024;
    ThreadedMirror mirror;
    MirrorRoute huge;
    huge.chunks << pdfBody(mebibyte);
    const QByteArray middle(mebibyte, 'x');
    for (int i = 0; i < 254; ++i)
        huge.chunks << middle; // shared, so the mirror holds one copy
    // The ending has 7 bytes, so this chunk is exactly 1 MiB as well. One chunk, 254 in the middle
    // and this one make the 256 MiB that the saved file is compared with.
    huge.chunks << QByteArray(mebibyte - 7, 'y') + "\n%%EOF\n";
    const qint64 size = 256LL * mebibyte;
    mirror.setRoute(pagePath, MirrorRoute::body(MirrorSession::articlePage(
                                  mirror.baseUrl().toUtf8() + pdfPath.mid(1) + "#view=FitH")));
    mirror.setRoute(pdfPath, huge);
    ModalDriver driver;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("paper.pdf"));
    driver.answerSaveDialog(path);
    lintavo window;
    // The window must know the mirror's address before the click below, as the page is requested
    // from there.
    Peer::setWebSite(window, mirror.baseUrl());
    window.show();

    bool blocked = false;
    TransferWatch watch(engineOf(window));
    // Runs on the window's thread, so the sleep blocks the reader while the mirror goes on
    // sending. The flag is set first and limits this to a single pause, at the first report of 128
    // MiB or more.
    watch.onProgress([&](qint64 received, qint64) {
        if (!blocked && received >= size / 2) {
            blocked = true;
            QThread::msleep(1500);
        }
    });
    const qint64 before = ProcessProbe::residentKiB();
    const bool peakKnown = ProcessProbe::resetPeak();
    doiEdit(window)->setText(doi);
    downloadButton(window)->click();
    QVERIFY(runUntilBox(driver, 120000));
    const qint64 grown =
        (peakKnown ? ProcessProbe::peakKiB() : ProcessProbe::residentKiB()) - before;

    QVERIFY(blocked);
    QCOMPARE(driver.boxes(), QList<SeenModal>{savedBox()});
    QCOMPARE(QFileInfo(path).size(), size);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("paper.pdf")});
    // About 128 MiB were still to come when the window was blocked. Growth within 32 MiB shows
    // that they were not collected in memory.
    if (ProcessProbe::memoryIsMeaningful)
        QVERIFY2(grown <= 32 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));
}

void TestFaults::redirectLoop_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("via");
    QTest::addColumn<SeenModal>("box");

    // An empty second column means that the path redirects straight to itself.
    QTest::newRow("PDF to itself") << pdfPath << QByteArray() << transferFailedBox();
    QTest::newRow("PDF between two paths")
        << pdfPath << QByteArray("/files/elsewhere.pdf") << transferFailedBox();
    QTest::newRow("page to itself") << pagePath << QByteArray() << pageFailedBox();
}

void TestFaults::redirectLoop()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, via);
    QFETCH(SeenModal, box);

    MirrorSession s;
    s.servePaper(MirrorRoute::body(paper));
    const QByteArray base = s.mirror.baseUrl().toUtf8();
    // Must follow servePaper(), whose route for this path it replaces. The base URL ends in a
    // slash, so mid(1) drops the one that starts the path. With "/files/elsewhere.pdf" as `via`,
    // the first path leads there and the route below leads back.
    s.mirror.setRoute(from, MirrorRoute::redirect(base + (via.isEmpty() ? from : via).mid(1)));
    if (!via.isEmpty())
        s.mirror.setRoute(via, MirrorRoute::redirect(base + from.mid(1)));
    const QString path = s.placeUserFile();
    QVERIFY(s.downloadToEnd(path));
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{box});
    QCOMPARE(readFile(path), userFile);
    QCOMPARE(s.filesInFolder(), QStringList{QStringLiteral("paper.pdf")});
    // Followed for a while, then given up.
    const int asked = s.mirror.requestedPaths().count(from);
    // More than one request proves that the redirect was followed, and fewer than 100 that the
    // following has an end.
    QVERIFY2(asked > 1 && asked < 100, qPrintable(QString::number(asked)));
    QVERIFY(QTest::qWaitFor([&] { return !engineOf(*s.window)->isBusy(); }, 5000));
}

void TestFaults::hundredAttempts()
{
    // Saved, page without the element, save dialog cancelled, PDF not found: in turn.
    MirrorSession s(MirrorSession::Trace::Off);
    const QByteArray base = s.mirror.baseUrl().toUtf8();
    const QByteArray small = pdfBody(4096);
    const QByteArray linkingPage = MirrorSession::articlePage(base + "files/small.pdf#v");
    s.mirror.setRoute("/10.1/saved", MirrorRoute::body(linkingPage));
    s.mirror.setRoute("/10.1/cancelled", MirrorRoute::body(linkingPage));
    s.mirror.setRoute("/10.1/missing",
                      MirrorRoute::body(MirrorSession::articlePage(base + "files/gone.pdf#v")));
    // No route is set for /10.1/nopage, and that is the attempt expected to end in the page's
    // failure box.
    s.mirror.setRoute("/files/small.pdf", MirrorRoute::body(small));
    const QStringList kinds{QStringLiteral("saved"), QStringLiteral("nopage"),
                            QStringLiteral("cancelled"), QStringLiteral("missing")};
    // The cancelled kind is left out on purpose: cancelling shows no box, and the loop uses
    // contains() to know whether to expect one.
    const QHash<QString, SeenModal> boxOf{
        {kinds[0], savedBox()}, {kinds[1], pageFailedBox()}, {kinds[3], transferFailedBox()}};
    const QString path = s.savePath(QStringLiteral("paper.pdf"));

    int filesAfterWarmUp = 0;
    int objectsAfterWarmUp = 0;
    qint64 residentAfterWarmUp = 0;
    for (int i = 0; i < 100; ++i) {
        // Each group of four holds each kind once, and i / 4 shifts the order by one: 0 1 2 3,
        // then 1 2 3 0, then 2 3 0 1. The 25 groups give 25 attempts of each kind, not always
        // after the same predecessor.
        const QString kind = kinds[(i + i / 4) % kinds.size()];
        // The dialog's answer has to be ready before the download starts. The kind without a page
        // gets none, since no dialog opens for it.
        if (kind == kinds[2])
            s.driver.cancelSaveDialog();
        else if (kind != kinds[1])
            s.driver.answerSaveDialog(path);
        const int boxesBefore = s.driver.boxes().size();
        s.download(QStringLiteral("10.1/") + kind);
        QVERIFY2(s.waitForEnd(boxesBefore + (boxOf.contains(kind) ? 1 : 0)), qPrintable(kind));
        QCOMPARE(s.driver.boxes().size(), boxesBefore + (boxOf.contains(kind) ? 1 : 0));
        if (boxOf.contains(kind))
            QCOMPARE(s.driver.boxes().last(), boxOf.value(kind));
        // By now two groups have run and each kind has come twice, so whatever is created once and
        // kept is already counted in this baseline.
        if (i == 7) {
            filesAfterWarmUp = ProcessProbe::openFiles();
            objectsAfterWarmUp = s.window->findChildren<QObject *>().size();
            residentAfterWarmUp = ProcessProbe::residentKiB();
        }
    }
    // Three of the four kinds show a box, 25 times each.
    QCOMPARE(s.driver.boxes().size(), 75);
    QVERIFY(s.window->findChildren<QNetworkAccessManager *>().size() <= 1);
    QVERIFY(s.window->findChildren<QFileDevice *>().isEmpty());
    // 92 attempts follow the baseline, so even one object left behind per attempt would push the
    // count over it.
    QVERIFY2(s.window->findChildren<QObject *>().size() <= objectsAfterWarmUp,
             qPrintable(QString::number(s.window->findChildren<QObject *>().size())));
    const int files = ProcessProbe::openFiles();
    // The four spare files allow for connections that happen to be open; one leaked file per
    // attempt would add 92.
    QVERIFY2(
        files <= filesAfterWarmUp + 4,
        qPrintable(QStringLiteral("%1 open, %2 after warm-up").arg(files).arg(filesAfterWarmUp)));
    if (ProcessProbe::memoryIsMeaningful) {
        const qint64 grown = ProcessProbe::residentKiB() - residentAfterWarmUp;
        QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));
    }
    // The last save is attempt 96, and the three after it fail or are cancelled. The file still
    // being whole shows that they did not touch it.
    QCOMPARE(readFile(path), small);
    QCOMPARE(QDir(s.folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("paper.pdf")});
}

void TestFaults::lingeringPages()
{
    // Pages that go on for ever once the element was sent: more downloads than
    // the network library keeps connections to one host.
    MirrorSession s;
    MirrorRoute lingering =
        MirrorRoute::body(MirrorSession::articlePage(s.pdfUrl(pdfPath.mid(1) + "#view=FitH")));
    lingering.chunks << "<p>Related articles</p>\n";
    // A page without an end has no length to announce.
    lingering.contentLength = false;
    lingering.endless = true;
    lingering.pauseMs = 20;
    s.mirror.setRoute(pagePath, lingering);
    s.mirror.setRoute(pdfPath, MirrorRoute::body(paper));
    // For HTTP/1.1 Qt opens at most six connections to one host. If each page kept its own, the
    // seventh download would wait for a free one and not finish.
    for (int i = 0; i < 7; ++i) {
        const QString path = s.savePath(QStringLiteral("paper%1.pdf").arg(i));
        QVERIFY2(s.downloadToEnd(path), qPrintable(QString::number(i)));
        QCOMPARE(s.driver.boxes().last(), savedBox());
        QCOMPARE(readFile(path), paper);
    }
    QCOMPARE(s.mirror.requestedPaths().count(pagePath), 7);
    // Each page was let go once its link was taken; at most the idle PDF connections stay.
    QVERIFY2(QTest::qWaitFor([&] { return s.mirror.openConnections() <= 2; }, 5000),
             qPrintable(QString::number(s.mirror.openConnections())));
    // The box can be gone through before the engine has settled, so idleness is waited for and not
    // tested at once.
    QVERIFY(QTest::qWaitFor([&] { return !engineOf(*s.window)->isBusy(); }, 5000));
}

// Supplies main(), which also reads the function and row names that the child processes are
// started with. The moc output is included after the class because its Q_OBJECT code needs the
// full definition, which exists only in this source.
QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
