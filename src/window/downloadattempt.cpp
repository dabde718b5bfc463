#include "downloadattempt.h"

#include "engine/downloadengine.h"
#include "engine/failurecause.h"
#include "engine/pagerequest.h"
#include "engine/pdftransfer.h"
#include "logic/doi.h"
#include "logic/pdfaddress.h"
#include "logic/progress.h"
#include "logic/savefolder.h"
#include "logic/siteurl.h"
#include "logic/tracedvalue.h"
#include "settings/usersettings.h"
#include "trace.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QStandardPaths>

namespace {
constexpr int waitStepMs = 100;
constexpr int maxWaitSteps = 200;
constexpr int timeoutSeconds = maxWaitSteps * waitStepMs / 1000;

QString lastPdfLink; // the link accepted most recently, for the whole process; only traced

QString saveDialogStart(const QString &fileName)
{
    const QString folder = saveDialogFolder(
        rememberedSaveFolder(), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
        QDir::homePath());
    return QDir(folder).filePath(fileName);
}
} // namespace

DownloadAttempt::DownloadAttempt(QWidget *window, DownloadEngine *engine, QProgressBar *bar)
    : QObject(window), m_window(window), m_engine(engine), m_bar(bar)
{
    m_waitStep.setTimerType(Qt::PreciseTimer);
    m_waitStep.setInterval(waitStepMs);
    connect(&m_waitStep, &QTimer::timeout, this, &DownloadAttempt::waitStep);
}

DownloadAttempt::~DownloadAttempt()
{
    if (m_page)
        m_page->abandon();
    dropEarlyTransfer();
}

void DownloadAttempt::start(const QString &site, const QString &doiText, const QRegExp &doiPattern)
{
    QString webSite = site;
    qCDebug(lintavoTrace) << "webSite: " << webSite;
    // As pasted from a page, a link or a sentence: the DOI in it.
    doi = readDoi(doiText);
    if (!checkDoi(doiPattern) || !haveRealSite(&webSite))
        return;
    qCDebug(lintavoTrace) << "input Doi ID :" << traced(doi);
    pageUrl = articlePageUrl(webSite, doi);
    qCDebug(lintavoTrace) << "初始Doi提交返回页面url" << traced(pageUrl);
    awaitLink();
}

void DownloadAttempt::stop()
{
    m_stopped = true;
    stopWaiting();
    endClick();
}

bool DownloadAttempt::checkDoi(const QRegExp &doiPattern)
{
    if (doi.isEmpty()) {
        if (showBox(Box::EmptyDoi))
            endClick();
        return false;
    }
    // A web address with no DOI in it would be asked of the mirror as a path.
    if (!isWellFormedDoi(doi, doiPattern) || isWebAddress(doi)) {
        if (!showBox(Box::MalformedDoi, notADoiReason()))
            return false;
        qCDebug(lintavoTrace) << "Doi输入格式错误,请重新输入";
        endClick();
        return false;
    }
    return true;
}

// A request to an example address can only fail: the user sets the sites up
// instead, and the download goes on with the site then selected.
bool DownloadAttempt::haveRealSite(QString *webSite)
{
    if (!isPlaceholderSite(*webSite))
        return true;
    qCDebug(lintavoTrace) << "站点仍是示例地址，先设置镜像站点：" << *webSite;
    const QPointer<DownloadAttempt> alive(this);
    const QString chosen = m_setUpSites ? m_setUpSites() : QString();
    if (!alive || m_stopped)
        return false;
    if (chosen.isEmpty() || isPlaceholderSite(chosen)) {
        endClick();
        return false;
    }
    *webSite = chosen;
    qCDebug(lintavoTrace) << "webSite: " << *webSite;
    return true;
}

void DownloadAttempt::awaitLink()
{
    m_busy.emplace();
    m_page = m_engine->fetchPage(pageUrl);
    // Only this attempt's own page may give it a link or end its wait.
    connect(m_page, &PageRequest::linkFound, this, &DownloadAttempt::linkFound);
    connect(m_page, &PageRequest::failed, this, &DownloadAttempt::pageFailed);
    connect(m_page, &PageRequest::laterLinkFound, this,
            [this](const QString &link) { m_laterLinks << link; });
    m_waitStep.start();
}

void DownloadAttempt::waitStep()
{
    qCDebug(lintavoTrace) << "重复次数： " << m_steps;
    if (++m_steps == maxWaitSteps)
        timedOut();
}

void DownloadAttempt::stopWaiting()
{
    m_waitStep.stop();
    m_busy.reset();
}

// The page's signals come from within its reply's handlers: the attempt
// notes the end of its wait there, and goes on from the event loop, where a
// modal may run without holding the network's handler.
void DownloadAttempt::linkFound(const QString &link, const QString &suggestedName)
{
    stopWaiting();
    qCDebug(lintavoTrace) << "重复次数： " << m_steps;
    pdfLink = link;
    QTimer::singleShot(0, this, [this, suggestedName] { takeLink(suggestedName); });
}

void DownloadAttempt::pageFailed(const QString &reason, const Failure &why)
{
    qCDebug(lintavoTrace) << "页面未给出PDF链接：" << reason;
    stopWaiting();
    qCDebug(lintavoTrace) << "重复次数： " << m_steps;
    QTimer::singleShot(0, this, [this, why] {
        if (showBox(Box::PageFailed, failureReason(why)))
            endClick();
    });
}

void DownloadAttempt::timedOut()
{
    stopWaiting();
    qCDebug(lintavoTrace) << "页面未给出PDF链接："
                          << QStringLiteral("no PDF link within %1 s").arg(timeoutSeconds);
    // The page is done with: left running, it holds a connection and goes on being read.
    if (m_page)
        m_page->abandon();
    if (showBox(Box::PageFailed, failureReason({FailureKind::NoAnswer, 0, timeoutSeconds})))
        endClick();
}

void DownloadAttempt::takeLink(const QString &suggestedName)
{
    if (m_stopped)
        return;
    qCDebug(lintavoTrace) << "上一次pdflink为" << traced(lastPdfLink);
    lastPdfLink = pdfLink;
    qCDebug(lintavoTrace) << "新pdflink已经获取" << traced(pdfLink);
    qCDebug(lintavoTrace) << "***************************************";
    qCDebug(lintavoTrace) << "PDF下载链接: " << traced(pdfLink);
    const QUrl url(pdfLink, QUrl::TolerantMode);
    // Nothing to save where the page points nowhere a paper can come from.
    if (!isFetchablePdfAddress(url)) {
        qCDebug(lintavoTrace) << "PDF下载失败："
                              << "not an https address:" << url;
        if (showBox(Box::TransferFailed, failureReason({FailureKind::NotHttpsLink})))
            endClick();
        return;
    }
    startEarly(url);
    askWhereToSave(url, suggestedName);
}

// The paper comes while the user chooses where it goes: into a file of the
// engine's own, moved to the chosen path on Save.
void DownloadAttempt::startEarly(const QUrl &url)
{
    QString error;
    m_early = m_engine->transferEarly(url, &error);
    if (!m_early) {
        qCDebug(lintavoTrace) << "PDF未能提前开始下载：" << error;
        return;
    }
    connect(m_early, &PdfTransfer::finished, this, [this, early = m_early.data()] {
        if (!m_savePath.isEmpty() || early->end() != PdfTransfer::End::Failed)
            return;
        qCDebug(lintavoTrace) << "提前开始的PDF下载未成：" << early->failure();
        // What the mirror answered is its answer on Save too; a file that
        // failed here may not fail at the chosen place.
        if (!early->fileFailed())
            m_earlyFailure = Outcome{early->end(), early->answeredNoPdf(), early->whyFailed(), {}};
    });
}

void DownloadAttempt::dropEarlyTransfer()
{
    if (!m_early || !m_early->isRunning() || !m_savePath.isEmpty())
        return;
    qCDebug(lintavoTrace) << "提前开始的PDF下载已停止，其文件已删除";
    m_early->disconnect(this);
    m_early->cancel();
}

// The early transfer goes on at the path when it can, else a new one starts there.
PdfTransfer *DownloadAttempt::transferTo(const QUrl &url, const QString &path, QString *error)
{
    if (m_early && m_early->isRunning()) {
        if (m_engine->saveTo(m_early, path, error))
            return m_early;
        qCDebug(lintavoTrace) << "提前开始的PDF下载未能移到保存位置：" << *error;
        dropEarlyTransfer();
    }
    return m_engine->transfer(url, path, error);
}

void DownloadAttempt::askWhereToSave(const QUrl &url, const QString &fileName)
{
    if (m_stopped)
        return;
    qCDebug(lintavoTrace) << "从url中获取filename :" << fileName;
    const QPointer<DownloadAttempt> alive(this);
    const QString path =
        askSavePath(m_window, QStringLiteral("选择文件保存路径"), saveDialogStart(fileName));
    if (!alive || m_stopped)
        return;
    if (path.isEmpty()) {
        qCDebug(lintavoTrace) << "file open error"; // the dialog was cancelled
        dropEarlyTransfer();
        endClick();
        return;
    }
    if (m_earlyFailure) {
        m_savePath = path;
        qCDebug(lintavoTrace) << "文件保存路径： " << path;
        m_transferring = true; // its end, below, lets the attempt go
        m_earlyFailure->path = path;
        transferEnded(*m_earlyFailure);
        endClick();
        return;
    }
    QString error;
    PdfTransfer *transfer = transferTo(url, path, &error);
    if (!transfer) {
        qCDebug(lintavoTrace) << "file open error" << error;
        if (showBox(Box::SaveFailed, failureReason(writeFailure(path))))
            endClick();
        return;
    }
    m_savePath = path;
    follow(transfer);
    qCDebug(lintavoTrace) << "文件保存路径： " << path;
    endClick();
}

void DownloadAttempt::follow(PdfTransfer *transfer)
{
    m_transferring = true;
    connect(transfer, &PdfTransfer::progress, this, [this](qint64 received, qint64 total) {
        showTransferProgress(m_bar, m_drivesBar, received, total);
    });
    connect(transfer, &PdfTransfer::finished, this, [this, transfer] {
        transferEnded(
            {transfer->end(), transfer->answeredNoPdf(), transfer->whyFailed(), transfer->path()});
    });
}

void DownloadAttempt::transferEnded(const Outcome &outcome)
{
    const PdfTransfer::End end = outcome.end;
    if (end == PdfTransfer::End::Superseded) {
        deleteLater();
        return;
    }
    // A banner or a page where the paper was expected: the page's next element, if it has one.
    if (end == PdfTransfer::End::Failed && outcome.answeredNoPdf && !m_stopped &&
        tryLaterLink(outcome.path))
        return;
    const bool saved = end == PdfTransfer::End::Saved;
    if (saved)
        rememberSaveFolder(QFileInfo(outcome.path).absolutePath());
    if (m_bar && m_drivesBar)
        m_bar->setValue(saved ? 100 : 0);
    m_drivesBar = false; // a late report of the ended transfer must not move it again
    // After the reply's handler has returned, and without a loop of its own:
    // no modal loop runs inside a network signal or holds a newer attempt's wait.
    const QString why = saved
                            ? QStringLiteral("文件保存在：") +
                                  QDir::toNativeSeparators(QFileInfo(m_savePath).absoluteFilePath())
                            : failureReason(outcome.why);
    QTimer::singleShot(0, this, [this, saved, end, why] {
        if (!m_stopped && end != PdfTransfer::End::Cancelled)
            openBox(m_window, saved ? Box::Saved : Box::TransferFailed, why);
        deleteLater();
    });
}

bool DownloadAttempt::tryLaterLink(const QString &path)
{
    while (!m_laterLinks.isEmpty()) {
        const QUrl url(m_laterLinks.takeFirst(), QUrl::TolerantMode);
        qCDebug(lintavoTrace) << "PDF链接给出的不是PDF，改试页面上的下一个：" << url;
        QString error;
        if (PdfTransfer *next = m_engine->transfer(url, path, &error)) {
            follow(next);
            return true;
        }
        qCDebug(lintavoTrace) << "PDF下载失败：" << error;
    }
    return false;
}

bool DownloadAttempt::showBox(Box box, const QString &why)
{
    const QPointer<DownloadAttempt> alive(this);
    execBox(m_window, box, why);
    return alive && !m_stopped;
}

void DownloadAttempt::endClick()
{
    if (!m_clickEnded) {
        m_clickEnded = true;
        emit clickEnded();
    }
    if (!m_transferring)
        deleteLater();
}

void showTransferProgress(QProgressBar *bar, bool moveBar, qint64 bytesRead, qint64 totalBytes)
{
    qCDebug(lintavoTrace) << "totalBytes :" << totalBytes;
    qCDebug(lintavoTrace) << "bytesRead :" << bytesRead;
    const qint64 progress = progressPercent(bytesRead, totalBytes);
    qCDebug(lintavoTrace) << "progress :" << progress;
    qCDebug(lintavoTrace) << "progress :" << (bar ? bar->value() : 0);
    // 100 is shown only once the finished answer proved to be the paper.
    if (bar && moveBar && progress >= 0 && progress <= 100)
        bar->setValue(int(qMin<qint64>(progress, 99)));
}
