/*
 * Carries one click's download from its inputs to the box at its end. start() keeps the inputs and
 * begin() builds a PaperDownload from them, whose signals move the busy cursor, the save dialog,
 * the bar and the taskbar button. Its finished signal reaches paperEnded(), which lets the bar go
 * and posts tell() to the event loop, where a saved paper and a failure part ways. endClick()
 * gives the buttons back and finish() schedules the attempt's deletion; a modal call in between
 * may outlive the attempt, so a QPointer is tested after it.
 */
#include "downloadattempt.h"

#include "desktop.h"
#include "downloadbar.h"
#include "engine/paperdownload.h"
#include "logic/listrules.h"
#include "logic/progress.h"
#include "logic/progresstext.h"
#include "logic/savefolder.h"
#include "logic/savename.h"
#include "logic/siteurl.h"
#include "settings/usersettings.h"
#include "taskbarbutton.h"
#include "trace.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>

namespace {
QString saveDialogStart(const QString &fileName)
{
    const QString folder = saveDialogFolder(
        rememberedSaveFolder(), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
        QDir::homePath());
    return QDir(folder).filePath(fileName);
}

// A download that failed, as against one the user gave up or never began.
bool failureIsTold(FailureKind kind)
{
    // A kind not listed counts as a failure, so a new FailureKind marks the taskbar button unless
    // it is added here.
    switch (kind) {
    case FailureKind::NoDoi:
    case FailureKind::NotADoi:
    case FailureKind::SiteNotSetUp:
    case FailureKind::NoPathChosen:
    case FailureKind::Stopped:
    case FailureKind::Superseded:
        return false;
    default:
        return true;
    }
}

Box boxFor(PaperDownload::Stage stage)
{
    switch (stage) {
    case PaperDownload::Stage::Page:
        return Box::PageFailed;
    case PaperDownload::Stage::Path:
        return Box::SaveFailed;
    case PaperDownload::Stage::Pdf:
        break;
    }
    return Box::TransferFailed;
}
} // namespace

DownloadAttempt::DownloadAttempt(QWidget *window, DownloadEngine *engine, DownloadBar *bar,
                                 TaskbarButton *taskbar)
    : QObject(window), m_window(window), m_engine(engine), m_bar(bar), m_taskbar(taskbar)
{
    // The number from take() goes along with later progress, failure and clear calls, to tie them
    // to this attempt's turn.
    if (m_taskbar)
        m_taskbarTurn = m_taskbar->take();
}

DownloadAttempt::~DownloadAttempt() = default;

void DownloadAttempt::start(const Mirrors &mirrors, const QString &doi, const QRegExp &doiPattern,
                            const QString &path)
{
    // Kept as members because begin() reads them again when the sites are set up and the download
    // starts over.
    m_mirrors = mirrors;
    m_doi = doi;
    m_doiPattern = doiPattern;
    m_givenPath = path;
    begin();
}

void DownloadAttempt::begin()
{
    PaperDownload::Order order;
    order.doi = m_doi;
    order.mirrors = m_mirrors.sites;
    order.firstMirror = m_mirrors.selected;
    order.path = m_givenPath;
    order.doiPattern = m_doiPattern;
    // Null on the first run, where delete does nothing. On a second run the ended download goes
    // together with its connections, so none of its signals can reach the new run.
    delete m_paper;
    m_paper = new PaperDownload(m_engine, order, this);
    connect(m_paper, &PaperDownload::pageAsked, this, [this](int mirror) {
        // emplace() destroys a cursor still held from an earlier page request, so the attempt
        // holds one at most.
        m_busy.emplace();
        sayOnBar(DownloadBar::pageWaitText(mirror));
    });
    connect(m_paper, &PaperDownload::linkFound, this, [this] {
        m_busy.reset();
        sayOnBar(QString());
    });
    connect(m_paper, &PaperDownload::pathNeeded, this, &DownloadAttempt::askWhereToSave);
    connect(m_paper, &PaperDownload::progress, this, &DownloadAttempt::showProgress);
    connect(m_paper, &PaperDownload::placing, this, &DownloadAttempt::showPlacing);
    connect(m_paper, &PaperDownload::finished, this, &DownloadAttempt::paperEnded);
    // Started after the connections, or a signal sent from within start() would be lost.
    m_paper->start();
}

void DownloadAttempt::stop()
{
    // Set before the paper is stopped: should its end be reported at once, paperEnded() already
    // sees a stopped attempt that leaves the bar alone.
    m_stopped = true;
    // The window says that it stopped.
    m_drivesBar = false;
    if (m_paper)
        m_paper->stop();
    endClick();
}

void DownloadAttempt::abandon()
{
    m_abandoned = true;
    stop();
}

void DownloadAttempt::askWhereToSave(const QString &suggestedName)
{
    if (m_stopped)
        return;
    const QPointer<DownloadAttempt> alive(this);
    const QString name = m_nameByDoi ? doiFileName(m_doi) : suggestedName;
    const SaveAnswer answer =
        askSavePath(m_window, QStringLiteral("选择文件保存路径"), saveDialogStart(name));
    // alive comes first, since the other two are members and must not be read once the attempt is
    // deleted.
    if (!alive || m_stopped || !m_paper)
        return;
    const QString path = completedSavePath(answer.path, answer.pdfFilter);
    // An empty path has two causes: with a non-empty answer the user's path was turned down and is
    // handed on as refused; with an empty answer nothing was chosen, and setPath() gets the empty
    // path.
    if (path.isEmpty() && !answer.path.isEmpty())
        m_paper->refusePath(answer.path);
    else
        m_paper->setPath(path);
    // The transfer goes on at the path: the click's own part is over.
    if (m_paper->isRunning())
        endClick();
}

void DownloadAttempt::takeProgressBar()
{
    m_drivesBar = true;
    if (m_taskbar)
        m_taskbarTurn = m_taskbar->take();
    if (!m_bar)
        return;
    // Value and text were kept up to date while another attempt had the bar, so it resumes at the
    // current state.
    m_bar->setValue(m_barValue);
    m_bar->say(m_barText);
}

bool DownloadAttempt::isRunning() const
{
    return m_paper && m_paper->isRunning() && !m_stopped;
}

void DownloadAttempt::showProgress(qint64 received, qint64 total, double bytesPerSecond)
{
    if (m_placing)
        return; // the transfer goes on at the path; the bar shows the copy
    showTransferProgress(m_bar, m_drivesBar, received, total);
    if (m_taskbar)
        m_taskbar->progressed(m_taskbarTurn, received, total);
    const qint64 percent = progressPercent(received, total);
    // A percent outside 0 to 100 keeps the last value, and 100 is kept as 99. Stored even without
    // the bar, for takeProgressBar().
    if (percent >= 0 && percent <= 100)
        m_barValue = int(qMin<qint64>(percent, 99));
    sayOnBar(transferText(received, total, bytesPerSecond));
}

void DownloadAttempt::sayOnBar(const QString &text)
{
    m_barText = text;
    if (m_bar && m_drivesBar)
        m_bar->say(text);
}

void DownloadAttempt::showPlacing(qint64 copied, qint64 total)
{
    // The bar tells the copy apart from the download while it lasts.
    m_placing = copied < total;
    // At 50 of 200 bytes m_placing is true and showProgress() holds back; at 200 of 200 it is
    // false, and the text gives way to the percentage.
    const qint64 percent = progressPercent(copied, total);
    if (percent >= 0 && percent <= 100)
        m_barValue = int(qMin<qint64>(percent, 99));
    if (m_bar && m_drivesBar)
        m_bar->setValue(m_barValue);
    sayOnBar(m_placing ? DownloadBar::placingText() : QString());
}

void DownloadAttempt::paperEnded()
{
    // Still held when the page failed before a link was found.
    m_busy.reset();
    // Remembered because the flag is cleared before the signal, whose listener may hand the bar to
    // another attempt.
    const bool drove = m_drivesBar;
    if (m_bar && m_drivesBar) {
        m_bar->say(QString());
        m_bar->setValue(m_paper->saved() ? 100 : 0);
    }
    m_drivesBar = false; // a late report must not move it again
    showEndOnTaskbar();
    if (drove)
        emit leftProgressBar();
    emit downloadEnded();
    // From the event loop: the end may come from within a reply's handler,
    // where no modal loop may run or hold a newer attempt's wait.
    QTimer::singleShot(0, this, &DownloadAttempt::tell);
}

// A failure is shown on the taskbar button while its box is up; any other end clears it.
void DownloadAttempt::showEndOnTaskbar()
{
    if (!m_taskbar)
        return;
    const bool failed = !m_paper->saved() && failureIsTold(m_paper->failure().kind);
    if (failed && !m_stopped && !m_abandoned)
        m_taskbar->failed(m_taskbarTurn);
    else
        m_taskbar->clear(m_taskbarTurn);
}

void DownloadAttempt::tell()
{
    // An abandoned attempt ends here even with its paper saved: no folder is remembered and no
    // saved signal sent.
    if (m_abandoned || !m_window) {
        finish();
        return;
    }
    if (!m_paper->saved()) {
        tellFailure();
        return;
    }
    // Saved is told, stopped or not: the paper is there.
    const QString path = m_paper->path();
    rememberSaveFolder(QFileInfo(path).absolutePath());
    emit saved(path);
    // The paper's next step, by the desktop's own means.
    showEndBox(Box::Saved,
               QStringLiteral("文件保存在：") +
                   QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
               {QStringLiteral("打开文件"), QStringLiteral("打开所在文件夹")}, [path](int choice) {
                   // The index follows the order of the button texts. path is a copy, as the box
                   // may outlive the attempt.
                   if (choice == 0)
                       Desktop::current().openFile(path);
                   else
                       Desktop::current().showInFolder(path);
               });
}

void DownloadAttempt::tellFailure()
{
    const Failure failure = m_paper->failure();
    switch (failure.kind) {
    case FailureKind::NoDoi:
        showEndBox(Box::EmptyDoi, QString(), false);
        return;
    case FailureKind::NotADoi:
        // False means the attempt was stopped or is gone, so nothing of it is touched afterwards.
        if (showEndBox(Box::MalformedDoi, failureReason(failure), false))
            qCDebug(lintavoTrace) << "Doi输入格式错误,请重新输入";
        return;
    case FailureKind::SiteNotSetUp:
        setUpSitesAndGoOn();
        return;
    // No box follows these ends, so the click has to be ended here.
    case FailureKind::NoPathChosen:
    case FailureKind::Stopped:
    case FailureKind::Superseded:
        endClick();
        finish();
        return;
    default:
        break;
    }
    // stop() has ended the click already, so only finish() is left to do.
    if (m_stopped) {
        finish();
        return;
    }
    showEndBox(boxFor(m_paper->failedAt()), failureReason(failure),
               mayBeOnAnotherMirror(failure) && m_mirrors.sites.size() > 1);
}

// A request to an example address can only fail: the user sets the sites up
// instead, and the download goes on with the site then selected.
void DownloadAttempt::setUpSitesAndGoOn()
{
    const QPointer<DownloadAttempt> alive(this);
    // Without a callback the list is empty, which ends the attempt just as a cancelled setup does.
    const QStringList sites = m_setUpSites ? m_setUpSites() : QStringList();
    if (!alive)
        return;
    if (m_stopped) {
        finish();
        return;
    }
    // Going on with a placeholder still selected would only lead back to this question. value()
    // gives an empty string for an index past the end.
    if (sites.isEmpty() || isPlaceholderSite(sites.value(m_mirrors.selected))) {
        endClick();
        finish();
        return;
    }
    m_mirrors.sites = sites;
    begin();
}

bool DownloadAttempt::showEndBox(Box box, const QString &why, bool offerNextSite)
{
    // Wraps round: with three sites, mirror 2 gives (2 + 1) % 3 = 0. qMax() keeps an empty list
    // from dividing by zero.
    const int next = (m_paper->mirror() + 1) % qMax(1, int(m_mirrors.sites.size()));
    if (!offerNextSite)
        return showEndBox(box, why, QStringList(), {});
    const QString doi = m_doi;
    const QString path = m_paper->path();
    return showEndBox(box, why, {QStringLiteral("换站点 %1 重试").arg(siteLetter(next))},
                      [attempt = QPointer<DownloadAttempt>(this), next, doi, path](int) {
                          if (attempt)
                              emit attempt->retryWanted(next, doi, path);
                      });
}

bool DownloadAttempt::showEndBox(Box box, const QString &why, const QStringList &choices,
                                 const std::function<void(int)> &chosen)
{
    // Told on the desktop too where the window is not looked at.
    if (m_window && !m_window->isActiveWindow())
        Desktop::current().notify(m_window, boxSummary(box), why);
    if (m_taskbar)
        m_taskbar->ended();
    // With the click over, the box opens without blocking and the attempt finishes beneath it.
    // Otherwise execBox() waits for the answer, and the buttons come back only after it.
    if (m_clickEnded) {
        // The handler holds the taskbar button and turn instead of this, since the attempt is
        // deleted while the box may still be up.
        QMessageBox *shown = openBox(m_window, box, why, choices, chosen);
        // The button tells a failure until its box is closed.
        if (m_taskbar)
            QObject::connect(shown, &QMessageBox::finished, m_taskbar,
                             [taskbar = m_taskbar, turn = m_taskbarTurn] { taskbar->clear(turn); });
        finish();
        return true;
    }
    const QPointer<DownloadAttempt> alive(this);
    // Kept apart: the box may return with the attempt gone.
    const QPointer<TaskbarButton> taskbar = m_taskbar;
    const int turn = m_taskbarTurn;
    const int choice = execBox(m_window, box, why, choices);
    // Done before the alive test, so the button is cleared even when the attempt went with its box
    // open.
    if (taskbar)
        taskbar->clear(turn);
    if (!alive)
        return false;
    // Stopped while the box was open: the choice made in it is dropped.
    if (m_stopped) {
        finish();
        return false;
    }
    // Both come before the choice is acted on. A retry is ignored by the window while its download
    // button is disabled, and clickEnded enables it; finish() only schedules deletion, so the
    // attempt can still send retryWanted.
    endClick();
    finish();
    // A negative choice runs nothing, and calling an empty std::function would throw.
    if (choice >= 0 && chosen)
        chosen(choice);
    return true;
}

void DownloadAttempt::endClick()
{
    // Reached by several ways, such as stop() and then tellFailure(), but the signal is sent once.
    if (!m_clickEnded) {
        m_clickEnded = true;
        emit clickEnded();
    }
}

void DownloadAttempt::finish()
{
    // deleteLater() rather than delete, because callers up the stack still run in this object.
    emit ended();
    deleteLater();
}

void showTransferProgress(QProgressBar *bar, bool moveBar, qint64 bytesRead, qint64 totalBytes)
{
    qCDebug(lintavoTrace) << "totalBytes :" << totalBytes;
    qCDebug(lintavoTrace) << "bytesRead :" << bytesRead;
    // Reports are traced even when there is no bar or it belongs to another attempt.
    const qint64 progress = progressPercent(bytesRead, totalBytes);
    qCDebug(lintavoTrace) << "progress :" << progress;
    qCDebug(lintavoTrace) << "progress :" << (bar ? bar->value() : 0);
    // 100 is shown only once the finished answer proved to be the paper.
    if (bar && moveBar && progress >= 0 && progress <= 100)
        bar->setValue(int(qMin<qint64>(progress, 99)));
}
