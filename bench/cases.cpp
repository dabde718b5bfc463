/*
 * Takes one measurement at a time of the program, or of curl or md5sum as its reference, and
 * returns it as a Sample. prepare() or prepareLink() must run first, as they write the PDFs and
 * pages that the server hands out. A measurement of the engine or of a click takes its start from
 * the clock of the shared m_watch, runs the event loop until a signal or the watch has noted the
 * end, and then checks the result. The times mean something only when ok is true: an end that
 * never came can stay at -1.
 */
#include "cases.h"

#include "engine/downloadengine.h"
#include "engine/pagerequest.h"
#include "engine/pdftransfer.h"
#include "fixtures.h"
#include "lintavo.h"
#include "lintavotestpeer.h"
#include "procstats.h"
#include "testmirror.h"
#include "tracemark.h"
#include "windowparts.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <functional>

using Peer = LintavoTestPeer;

namespace {
// Compared with the box's text by ==, so wording and line break have to match the program's to the
// letter, or good runs count as failed.
const QString savedText = QStringLiteral("文件下载成功！\n请分享给更多朋友吧！");
const QString unstableText = QStringLiteral("网站不稳定\n请稍后或切换站点重试");
constexpr int transferTimeoutMs = 10 * 60 * 1000;
// The figure's name in figures.cpp says 1.5 s, so the two have to change together.
constexpr unsigned long busyWindowMs = 1500;
constexpr int typingMs = 1000; // the window open before the click, as while a DOI is typed

double secondsBetween(qint64 fromNs, qint64 toNs)
{
    return double(toNs - fromNs) / 1e9;
}

// Runs a program to its end; its wall time, or a negative number if it failed.
double timedRun(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    // What the program says on stderr goes to the bench's own stderr; stdout alone is kept for
    // `output`.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    // waitForFinished() is also false when the program could not be started, so a missing curl or
    // md5sum gives -1, just as a timeout, a crash or a non-zero exit code does.
    if (!process.waitForFinished(transferTimeoutMs) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (output)
        *output = process.readAllStandardOutput();
    return seconds;
}

// The longest the program's thread left a 10 ms timer waiting, from start()
// to the end of the measured span.
class TickGaps {
public:
    explicit TickGaps(const ModalWatch &watch) : m_watch(watch)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        // The timer lives in the thread that is measured: while that thread is busy no tick comes,
        // and the first one afterwards records the whole gap. With an idle thread the gaps stay
        // near 10 ms, so over a long span that is about the least this reports.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(m_watch.now()); });
    }
    void start()
    {
        m_last = m_watch.now();
        m_timer.start();
    }
    // Up to `end`, the moment the measured span ended.
    double longestSeconds(qint64 end)
    {
        // The last tick may lie well before the end: with the tick at 40 ms and the end at 95 ms,
        // the 55 ms between them count as a gap too. An `end` of -1, from a span that never ended,
        // adds nothing.
        m_timer.stop();
        if (m_last >= 0 && end > m_last)
            tick(end);
        return double(m_longest) / 1e9;
    }

private:
    void tick(qint64 at)
    {
        m_longest = qMax(m_longest, at - m_last);
        m_last = at;
    }

    const ModalWatch &m_watch;
    QTimer m_timer;
    // m_longest is not set back by start(), so each measured span needs an object of its own.
    qint64 m_last = -1, m_longest = 0;
};

// Ends `loop` when `button` is enabled again.
class ButtonBack : public QObject {
public:
    ButtonBack(QWidget *button, QEventLoop &loop) : m_loop(loop)
    {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends EnabledChange after the state has changed, so isEnabled() gives the new state
        // and the event of the button's disabling does not end the loop. The cast holds because
        // the filter is installed on that one widget.
        if (event->type() == QEvent::EnabledChange && static_cast<QWidget *>(watched)->isEnabled())
            m_loop.quit();
        return false;
    }

private:
    QEventLoop &m_loop;
};

// Runs the event loop until `sender` emits `signal`, or the time is out:
// nothing of the bench's wakes up meanwhile.
template <typename Sender, typename Signal>
void runUntil(Sender *sender, Signal signal, int timeoutMs)
{
    // Only a signal still to come is seen: if `sender` emitted it before this call, the loop runs
    // until the timeout. Nothing is returned about which of the two ended it, so callers look at
    // what their own slots noted.
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

bool hasPdfOfSize(const QString &path, qint64 bytes)
{
    // Checks the size and the first eight bytes: a cut-off file fails by its size and a server's
    // error page by its start, but the rest of the content is not compared.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() == bytes && file.read(8) == "%PDF-1.7";
}
} // namespace

Cases::Cases(const BenchConfig &config) : m_config(config) {}

Cases::~Cases() = default;

bool Cases::prepare()
{
    // The tests' authority, which signed nginx's certificate; curl gets its file.
    if (!TestMirror::trustTestAuthority())
        return false;
    const QDir root(m_config.root);
    if (!root.mkpath(QStringLiteral("files")) || !QDir().mkpath(m_config.work))
        return false;
    // From here on `ok = ok && ...` skips the later writes once one has failed.
    bool ok = fixtures::writePdf(root.filePath(fixtures::pdfPath(1)), fixtures::MiB);
    // With the default sizes this makes PDFs of 64, 256 and 300 MiB, and the pages a64.html,
    // a256.html and a300.html that link to them.
    for (int mib : m_config.transferMiB + QList<int>{m_config.crossDiskMiB}) {
        const QString pdf = fixtures::pdfPath(mib);
        ok = ok && fixtures::writePdf(root.filePath(pdf), mib * fixtures::MiB) &&
             fixtures::writeArticle(root.filePath(QStringLiteral("a%1.html").arg(mib)),
                                    m_config.baseUrl + pdf);
    }
    // Pages whose dialog is cancelled: their PDF is never fetched.
    const QString small = m_config.baseUrl + fixtures::pdfPath(1);
    ok = ok && fixtures::writeArticle(root.filePath(QStringLiteral("small.html")), small);
    for (int mib : m_config.pageMiB)
        ok = ok && fixtures::writeArticle(root.filePath(QStringLiteral("p%1.html").arg(mib)), small,
                                          mib * fixtures::MiB);
    ok = ok && fixtures::writeRandom(digestFile(), m_config.digestMiB * fixtures::MiB);
    // md5sum prints 32 hexadecimal digits and then the file's name; the digits are what digest()
    // and md5sum() are checked against.
    QByteArray sum;
    ok = ok && timedRun(QStringLiteral("md5sum"), {digestFile()}, &sum) >= 0;
    m_digest = QString::fromLatin1(sum.left(32));
    return ok;
}

std::unique_ptr<lintavo> Cases::openWindow(const QString &site)
{
    auto window = std::make_unique<lintavo>();
    Peer::setWebSite(*window, site);
    // The engine gets the same ten minutes as the bench's own waits, so that neither gives up on a
    // slow download long before the other.
    engineOf(*window)->setTransferTimeout(transferTimeoutMs);
    window->show();
    return window;
}

// A user opens the window and then types or pastes the DOI: the program
// connects to the mirror meanwhile, as curl cannot before it is started.
void Cases::whileTheUserTypes()
{
    // A loop and not a sleep, because connecting to the mirror needs the window's events handled
    // in the meantime.
    QEventLoop loop;
    QTimer::singleShot(typingMs, &loop, &QEventLoop::quit);
    loop.exec();
}

qint64 Cases::click(lintavo &window, const QString &doi)
{
    doiEdit(window)->setText(doi);
    // Reset before the click, so that the box and dialog times read later belong to this click.
    // The start is taken after it, with only the click to follow.
    m_watch.reset();
    const qint64 start = m_watch.now();
    downloadButton(window)->click();
    // The click's own part runs in the window's loop, as for a user: until
    // the buttons are back, told by the button itself, so that nothing of
    // the bench's spins meanwhile (the wait's figure counts processor time).
    QEventLoop loop;
    ButtonBack back(downloadButton(window), loop);
    // The button's slots have run by the time click() returns. If the button is enabled again by
    // then, no further EnabledChange is due and the loop, which has no timeout, would not end.
    if (!downloadButton(window)->isEnabled())
        loop.exec();
    return start;
}

qint64 Cases::clickToPageEnd(lintavo &window, const QString &doi)
{
    // The moment the page's scan found the link.
    qint64 end = -1;
    m_link.clear();
    // The page object exists only once the click has started it, so its linkFound is hooked from
    // within pageStarted. If no link is found, the result stays -1 and m_link stays empty.
    const QMetaObject::Connection started = QObject::connect(
        engineOf(window), &DownloadEngine::pageStarted, &window, [&](PageRequest *page) {
            QObject::connect(page, &PageRequest::linkFound, &window, [&](const QString &link) {
                m_link = link;
                end = m_watch.now();
            });
        });
    m_clickAt = click(window, doi);
    QObject::disconnect(started);
    return end;
}

void Cases::close(std::unique_ptr<lintavo> window)
{
    // Objects handed to deleteLater() go only when their DeferredDelete events are delivered.
    // Sending these here, and then whatever else is pending, keeps one window's teardown out of
    // the next measurement.
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QString Cases::savePath(const QString &name) const
{
    return QDir(m_config.work).filePath(name);
}

QString Cases::digestFile() const
{
    return savePath(QStringLiteral("digest.bin"));
}

Sample Cases::transfer(int mib, int run, bool busyWindow)
{
    // The engine alone: nothing of the window's is in this span but its thread.
    DownloadEngine engine;
    engine.setTransferTimeout(transferTimeoutMs);
    const QString path = savePath(QStringLiteral("lintavo.pdf"));
    QFile::remove(path);
    Sample sample;
    TickGaps ticks(m_watch);
    bool blocked = false;
    // The peak is reset first and the clock is read last, so that this bookkeeping stays out of
    // the timed span. The sample's memory is the later peak minus `before`: 80 MiB resident here
    // and a peak of 95 MiB give 15 MiB.
    procstats::resetPeak();
    const qint64 before = procstats::residentBytes();
    const double cpuAtRequest = procstats::cpuSeconds();
    const qint64 start = m_watch.now();
    ticks.start();
    // The run number in the query makes the URL differ from run to run, while nginx serves the
    // same file.
    const DownloadEngine::Begun begun = engine.transfer(
        QUrl(m_config.baseUrl + fixtures::pdfPath(mib) + QStringLiteral("?r%1").arg(run)), path);
    PdfTransfer *pdf = begun.transfer;
    if (!pdf) {
        qWarning("bench: no transfer: %s", qPrintable(begun.failure.detail));
        return sample;
    }
    qint64 end = -1;
    PdfTransfer::End ended = PdfTransfer::End::Running;
    // For a 256 MiB PDF the block comes at the first progress of 128 MiB or more. `total > 0` is
    // needed because total / 2 is 0 for a total of 0 or -1, and the very first progress would then
    // pass for halfway.
    QObject::connect(pdf, &PdfTransfer::progress, [&](qint64 received, qint64 total) {
        // Once, halfway: the thread is busy elsewhere and the network must
        // wait for it, not pile the PDF up in memory.
        if (busyWindow && !blocked && total > 0 && received >= total / 2) {
            blocked = true;
            QThread::msleep(busyWindowMs);
        }
    });
    QObject::connect(pdf, &PdfTransfer::finished, [&, pdf] {
        end = m_watch.now();
        ended = pdf->end();
    });
    runUntil(pdf, &PdfTransfer::finished, transferTimeoutMs);
    sample.memory = procstats::peakBytes() - before;
    // After a timeout `end` is still -1 and these seconds are negative; `ended` is then still
    // Running, which keeps the sample from being ok.
    sample.seconds = secondsBetween(start, end);
    sample.cpuSeconds = procstats::cpuSeconds() - cpuAtRequest;
    sample.longestGapSeconds = ticks.longestSeconds(end);
    // A busy run also fails when the block never happened, since its memory would then be that of
    // an undisturbed transfer.
    sample.ok = ended == PdfTransfer::End::Saved && hasPdfOfSize(path, mib * fixtures::MiB) &&
                blocked == busyWindow;
    QFile::remove(path);
    return sample;
}

Sample Cases::crossDiskSave(int mib, int run)
{
    Sample sample;
    // tmpfs: another file system than the user's cache, wherever that is.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/lintavo-bench-XXXXXX"));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The cache directory is made first, because QStorageInfo needs an existing path to find its
    // file system. The two devices must differ: within one file system a move can be a mere
    // rename, with no bytes to copy and nothing to measure.
    QDir().mkpath(cache);
    if (!elsewhere.isValid() ||
        QStorageInfo(elsewhere.path()).device() == QStorageInfo(cache).device()) {
        qWarning("bench: no other disk than the cache's to save onto");
        return sample;
    }
    DownloadEngine engine;
    engine.setTransferTimeout(transferTimeoutMs);
    const DownloadEngine::Begun begun = engine.transferEarly(
        QUrl(m_config.baseUrl + fixtures::pdfPath(mib) + QStringLiteral("?r%1").arg(run)));
    PdfTransfer *pdf = begun.transfer;
    if (!pdf) {
        qWarning("bench: no early transfer: %s", qPrintable(begun.failure.detail));
        return sample;
    }
    // The user is still in the dialog as the last byte comes.
    bool whole = false;
    QEventLoop arrived;
    QObject::connect(pdf, &PdfTransfer::progress, &arrived, [&](qint64 received, qint64 total) {
        whole = received == total;
        if (whole)
            arrived.quit();
    });
    QTimer::singleShot(transferTimeoutMs, &arrived, &QEventLoop::quit);
    arrived.exec();
    // With every byte received the transfer must still be running, as it has not been told where
    // to save; one that has ended by now leaves the sample not ok.
    if (!whole || !pdf->isRunning())
        return sample;
    const QString path = QDir(elsewhere.path()).filePath(QStringLiteral("lintavo.pdf"));
    qint64 end = -1;
    PdfTransfer::End ended = PdfTransfer::End::Running;
    QObject::connect(pdf, &PdfTransfer::finished, [&, pdf] {
        end = m_watch.now();
        ended = pdf->end();
    });
    // Started before saveTo(), so that time spent inside that call counts as a gap too. If the
    // call returns a failure, the wait is skipped and `end` stays -1.
    TickGaps ticks(m_watch);
    const qint64 start = m_watch.now();
    ticks.start();
    const std::optional<Failure> notMoved = engine.saveTo(pdf, path);
    if (!notMoved)
        runUntil(pdf, &PdfTransfer::finished, transferTimeoutMs);
    sample.seconds = secondsBetween(start, end);
    sample.longestGapSeconds = ticks.longestSeconds(end);
    sample.ok =
        !notMoved && ended == PdfTransfer::End::Saved && hasPdfOfSize(path, mib * fixtures::MiB);
    return sample;
}

Sample Cases::curl(int mib, int)
{
    const QString path = savePath(QStringLiteral("curl.pdf"));
    QFile::remove(path);
    Sample sample;
    // The time includes curl's own start and its connecting. Without --fail curl exits with 0 even
    // on an HTTP error page, so it is the file's size and start that show such a run to be bad.
    sample.seconds =
        timedRun(QStringLiteral("curl"),
                 {QStringLiteral("-sS"), QStringLiteral("--cacert"), m_config.authority,
                  QStringLiteral("-o"), path, m_config.baseUrl + fixtures::pdfPath(mib)});
    sample.ok = sample.seconds >= 0 && hasPdfOfSize(path, mib * fixtures::MiB);
    QFile::remove(path);
    return sample;
}

qint64 Cases::pageEndInLog(const QString &doi) const
{
    // nginx writes the line once the page's last byte has gone to the socket.
    QFile log(m_config.accessLog);
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    // The first line for the page wins, so a DOI must not have been requested earlier in the same
    // log, or the older time is returned.
    const QByteArray uri = '/' + doi.toUtf8();
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // $msec is in seconds with three decimals: 1700000000.123 becomes 1700000000123 ms. Adding
        // 0.5 rounds, as the product can fall just short of the whole number and the cast would
        // then drop a millisecond.
        if (fields.size() >= 2 && fields.at(1) == uri)
            return qint64(fields.at(0).toDouble() * 1000 + 0.5);
    }
    return -1;
}

Sample Cases::linkToDialog(int run)
{
    auto window = openWindow(m_config.baseUrl);
    m_driver->cancelSaveDialog();
    const QString doi = fixtures::articleDoi(QStringLiteral("small"), run);
    const qint64 pageEnd = clickToPageEnd(*window, doi);
    close(std::move(window));
    const qint64 logged = pageEndInLog(doi);
    Sample sample;
    sample.ok = m_watch.dialogShown() && logged > 0 && pageEnd > 0;
    // nginx is another process, so its log can only be compared with the wall clock, in
    // milliseconds: a line at 1700000000.123 and the dialog at 1700000000200 give 0.077 s. The
    // program's own share uses the watch's nanosecond clock, from which both of its ends were
    // taken.
    sample.seconds = double(m_watch.dialogWallMs() - logged) / 1e3;
    sample.ownSideSeconds = secondsBetween(pageEnd, m_watch.dialogAt());
    return sample;
}

Sample Cases::deadPage(int run)
{
    auto window = openWindow(m_config.baseUrl);
    const qint64 start = click(*window, fixtures::missingDoi(run));
    Sample sample;
    // click() returns once the button is enabled again, so the box must have been shown by then. A
    // dialog would mean that a link was taken although the page is missing.
    sample.ok = m_watch.boxShown() && m_watch.boxText() == unstableText && !m_watch.dialogShown();
    sample.seconds = secondsBetween(start, m_watch.boxAt());
    close(std::move(window));
    return sample;
}

Sample Cases::pageScan(int mib, int run)
{
    // The engine alone: from the page's request to the link its scan found.
    DownloadEngine engine;
    const qint64 start = m_watch.now();
    PageRequest *page = engine.fetchPage(
        QUrl(m_config.baseUrl + fixtures::articleDoi(QStringLiteral("p%1").arg(mib), run)));
    qint64 end = -1;
    QString link;
    QEventLoop loop;
    QObject::connect(page, &PageRequest::linkFound, &loop, [&](const QString &found) {
        end = m_watch.now();
        link = found;
        loop.quit();
    });
    // A failure also sets `end` and stops the loop, but `link` stays empty, so the check of the
    // link below is what tells it from a success.
    QObject::connect(page, &PageRequest::failed, &loop, [&] {
        end = m_watch.now();
        loop.quit();
    });
    QTimer::singleShot(transferTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    Sample sample;
    sample.ok = end > 0 && link.startsWith(m_config.baseUrl + fixtures::pdfPath(1));
    sample.seconds = secondsBetween(start, end);
    if (!sample.ok)
        qWarning("page scan of %d MiB: end %lld, link %s", mib, end, qPrintable(link));
    return sample;
}

Sample Cases::wait()
{
    // A site that takes the connection and never says a word, not even TLS.
    QTcpServer silent;
    // Taking the sockets without answering leaves the program waiting; `silent` owns them. A list
    // that is not empty shows that the program did connect, which `ok` asks for.
    QList<QTcpSocket *> held;
    silent.listen(QHostAddress::LocalHost);
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held << socket;
    });
    // The helper polls for modals every few milliseconds; that is the
    // bench's cost, not the program's, so here the watch closes the box.
    m_driver.reset();
    // This and the driver's absence are undone at the end, because the other measurements rely on
    // the driver to answer dialogs. A return added in between would have to undo them as well.
    m_watch.setClosesBoxes(true);
    auto window = openWindow(QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort()));
    // A quick run need not see a box: closing the window cuts the attempt short, and the end is
    // then the moment click() returned. The window is the timer's context, so the timer cannot
    // fire on a window already gone.
    if (m_config.quick)
        QTimer::singleShot(m_config.waitMs, window.get(), &QWidget::close);
    const double cpuBefore = procstats::cpuSeconds();
    const qint64 start = click(*window, fixtures::articleDoi(QStringLiteral("small"), 0));
    const qint64 end = m_watch.boxShown() ? m_watch.boxAt() : m_watch.now();
    // With a box, the processor time noted along with it is used, so that what runs afterwards is
    // not charged to the wait.
    const double cpuEnd = m_watch.boxShown() ? m_watch.boxCpuSeconds() : procstats::cpuSeconds();
    Sample sample;
    sample.seconds = secondsBetween(start, end);
    sample.cpuSeconds = cpuEnd - cpuBefore;
    // With waitMs at 20000 the attempt must last at least 18 s; otherwise one given up early would
    // pass for a cheap wait.
    sample.ok = !held.isEmpty() && (m_config.quick || m_watch.boxText() == unstableText) &&
                sample.seconds * 1000 >= m_config.waitMs * 0.9;
    close(std::move(window));
    m_watch.setClosesBoxes(false);
    m_driver = std::make_unique<ModalDriver>();
    return sample;
}

Sample Cases::digest()
{
    auto window = openWindow(m_config.baseUrl);
    Sample sample;
    procstats::resetPeak();
    const qint64 before = procstats::residentBytes();
    QElapsedTimer clock;
    clock.start();
    // Called directly and not through a click: the call returns the finished digest, so no event
    // loop is needed to time it. The result must equal md5sum's digits exactly, lower case
    // included.
    const QString sum = window->checkDowloadStatus(digestFile());
    sample.seconds = double(clock.nsecsElapsed()) / 1e9;
    sample.memory = procstats::peakBytes() - before;
    sample.ok = sum == m_digest;
    close(std::move(window));
    return sample;
}

Sample Cases::md5sum()
{
    Sample sample;
    QByteArray output;
    sample.seconds = timedRun(QStringLiteral("md5sum"), {digestFile()}, &output);
    // The file's name follows the digits, hence startsWith(). m_digest is set by prepare() and not
    // by prepareLink().
    sample.ok = sample.seconds >= 0 && output.startsWith(m_digest.toLatin1());
    return sample;
}

bool Cases::prepareLink()
{
    if (!TestMirror::trustTestAuthority())
        return false;
    const QDir root(m_config.root);
    if (!root.mkpath(QStringLiteral("files")) || !QDir().mkpath(m_config.work))
        return false;
    // Writes what clickToLink() and clickToBox() ask for: small.html with its 1 MiB PDF and, by
    // default, a8.html and a32.html with theirs.
    bool ok = fixtures::writePdf(root.filePath(fixtures::pdfPath(1)), fixtures::MiB) &&
              fixtures::writeArticle(root.filePath(QStringLiteral("small.html")),
                                     m_config.baseUrl + fixtures::pdfPath(1));
    for (int mib : m_config.linkMiB)
        ok = ok && fixtures::writePdf(root.filePath(fixtures::pdfPath(mib)), mib * fixtures::MiB) &&
             fixtures::writeArticle(root.filePath(QStringLiteral("a%1.html").arg(mib)),
                                    m_config.baseUrl + fixtures::pdfPath(mib));
    return ok;
}

Sample Cases::clickToBox(int mib, int run, int dialogHoldMs)
{
    auto window = openWindow(m_config.baseUrl);
    whileTheUserTypes();
    const QString path = savePath(QStringLiteral("lintavo.pdf"));
    QFile::remove(path);
    // Both the answer and the hold are set before the click, because the dialog can open while
    // click() is still running its loop.
    m_driver->answerSaveDialog(path);
    m_driver->holdSaveDialogs(dialogHoldMs);
    const qint64 start = click(*window, fixtures::articleDoi(QStringLiteral("a%1").arg(mib), run));
    const bool boxed = m_watch.waitForBox(transferTimeoutMs);
    // The driver outlives this window, so without this the dialogs of later measurements would be
    // held as well.
    m_driver->holdSaveDialogs(0);
    Sample sample;
    sample.seconds = secondsBetween(start, m_watch.boxAt());
    sample.ownSideSeconds = secondsBetween(m_watch.dialogClosedAt(), m_watch.boxAt());
    // Milliseconds to nanoseconds. The LL keeps the product in 64 bits: a hold of 3000 ms is
    // already 3,000,000,000 ns, more than a 32-bit int can hold.
    const bool held = m_watch.dialogClosedAt() - m_watch.dialogAt() >= dialogHoldMs * 1000000LL;
    // dialogClosedAt() >= 0 is tested on its own, since with a hold of 0 `held` asks only that the
    // closing does not precede the opening.
    sample.ok = boxed && m_watch.boxText() == savedText && m_watch.dialogClosedAt() >= 0 && held &&
                hasPdfOfSize(path, mib * fixtures::MiB);
    if (!sample.ok)
        qWarning("bench: click to box of %d MiB: box %d %d, dialog %.3f s to %.3f s, file %lld",
                 mib, int(boxed), int(m_watch.boxText() == savedText), m_watch.dialogAt() / 1e9,
                 m_watch.dialogClosedAt() / 1e9, QFileInfo(path).size());
    close(std::move(window));
    QFile::remove(path);
    return sample;
}

Sample Cases::clickToLink(int run)
{
    auto window = openWindow(m_config.baseUrl);
    whileTheUserTypes();
    m_driver->cancelSaveDialog();
    // The line the program writes once it has taken the link from the page.
    TraceMark taken(m_watch, QStringLiteral("新pdflink已经获取"));
    const qint64 start = click(*window, fixtures::articleDoi(QStringLiteral("small"), run));
    Sample sample;
    // The mark must be later than this click's start, so a line written while the window was
    // opening does not count.
    sample.ok = taken.at() > start && m_watch.dialogShown();
    sample.seconds = secondsBetween(start, taken.at());
    close(std::move(window));
    return sample;
}
