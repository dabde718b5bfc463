#include "paperdownload.h"

#include "downloadengine.h"
#include "logic/listrules.h"
#include "logic/pdfaddress.h"
#include "logic/siteurl.h"
#include "logic/tracedvalue.h"
#include "pagerequest.h"
#include "pdftransfer.h"
#include "trace.h"

#include <QDebug>

namespace {
constexpr int waitStepMs = 100;

QString lastPdfLink; // the link accepted most recently, for the whole process; only traced
} // namespace

PaperDownload::PaperDownload(DownloadEngine *engine, Order order, QObject *parent)
    : QObject(parent), m_engine(engine), m_order(std::move(order)), m_mirror(m_order.firstMirror),
      m_path(m_order.path)
{
    m_waitStep.setTimerType(Qt::PreciseTimer);
    m_waitStep.setInterval(waitStepMs);
    connect(&m_waitStep, &QTimer::timeout, this, &PaperDownload::waitStep);
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    m_deadline.setInterval(pageTimeoutSeconds * 1000);
    connect(&m_deadline, &QTimer::timeout, this, &PaperDownload::timedOut);
}

PaperDownload::~PaperDownload()
{
    if (m_page)
        m_page->abandon();
    dropEarly();
    if (m_transfer && m_transfer->isRunning()) {
        m_transfer->disconnect(this);
        m_transfer->cancel();
    }
}

void PaperDownload::start()
{
    qCDebug(lintavoTrace) << "webSite: " << m_order.mirrors.value(m_mirror);
    if (checkDoi())
        askMirror(m_mirror);
}

bool PaperDownload::checkDoi()
{
    if (m_order.doi.isEmpty())
        endFailed({FailureKind::NoDoi}, Stage::Page);
    // A web address with no DOI in it would be asked of the mirror as a path.
    else if (!isWellFormedDoi(m_order.doi, m_order.doiPattern) || isWebAddress(m_order.doi))
        endFailed({FailureKind::NotADoi}, Stage::Page);
    return !m_ended;
}

void PaperDownload::askMirror(int index)
{
    m_mirror = index;
    ++m_tried;
    const QString site = m_order.mirrors.value(index);
    // A request to an example address can only fail.
    if (isPlaceholderSite(site)) {
        qCDebug(lintavoTrace) << "站点仍是示例地址，先设置镜像站点：" << site;
        mirrorEnded({FailureKind::SiteNotSetUp}, Stage::Page);
        return;
    }
    qCDebug(lintavoTrace) << "input Doi ID :" << traced(m_order.doi);
    const QUrl pageUrl = articlePageUrl(site, m_order.doi);
    qCDebug(lintavoTrace) << "初始Doi提交返回页面url" << traced(pageUrl);
    m_page = m_engine->fetchPage(pageUrl);
    // Only this mirror's own page may give it a link or end its wait.
    connect(m_page, &PageRequest::linkFound, this, &PaperDownload::pageLinkFound);
    connect(m_page, &PageRequest::failed, this, &PaperDownload::pageFailed);
    connect(m_page, &PageRequest::laterLinkFound, this,
            [this](const QString &link) { m_laterLinks << link; });
    m_steps = 0;
    m_waitStep.start();
    m_deadline.start();
    emit pageAsked(index);
}

void PaperDownload::waitStep()
{
    qCDebug(lintavoTrace) << "重复次数： " << m_steps++;
}

void PaperDownload::stopWaiting()
{
    m_waitStep.stop();
    m_deadline.stop();
}

// The page's signals come from within its reply's handlers: the download
// notes the end of its wait there, and goes on from the event loop, where
// whoever answers pathNeeded() may run a modal dialog.
void PaperDownload::pageLinkFound(const QString &link, const QString &suggestedName)
{
    stopWaiting();
    qCDebug(lintavoTrace) << "重复次数： " << m_steps;
    m_link = QUrl(link, QUrl::TolerantMode);
    QTimer::singleShot(0, this, [this, link, suggestedName] {
        if (m_ended)
            return;
        qCDebug(lintavoTrace) << "上一次pdflink为" << traced(lastPdfLink);
        lastPdfLink = link;
        qCDebug(lintavoTrace) << "新pdflink已经获取" << traced(link);
        qCDebug(lintavoTrace) << "***************************************";
        qCDebug(lintavoTrace) << "PDF下载链接: " << traced(link);
        takeLink(suggestedName);
    });
}

void PaperDownload::pageFailed(const Failure &failure)
{
    qCDebug(lintavoTrace) << "页面未给出PDF链接：" << failure.detail;
    stopWaiting();
    qCDebug(lintavoTrace) << "重复次数： " << m_steps;
    QTimer::singleShot(0, this, [this, failure] {
        if (!m_ended)
            mirrorEnded(failure, Stage::Page);
    });
}

void PaperDownload::timedOut()
{
    stopWaiting();
    qCDebug(lintavoTrace) << "页面未给出PDF链接："
                          << QStringLiteral("no PDF link within %1 s").arg(pageTimeoutSeconds);
    // The page is done with: left running, it holds a connection and goes on being read.
    if (m_page)
        m_page->abandon();
    mirrorEnded({FailureKind::NoAnswer, 0, pageTimeoutSeconds}, Stage::Page);
}

void PaperDownload::takeLink(const QString &suggestedName)
{
    // Nothing to save where the page points nowhere a paper can come from.
    if (!isFetchablePdfAddress(m_link)) {
        qCDebug(lintavoTrace) << "PDF下载失败："
                              << "not an https address:" << m_link;
        mirrorEnded({FailureKind::NotHttpsLink}, Stage::Pdf);
        return;
    }
    emit linkFound(m_link, suggestedName);
    if (!m_path.isEmpty()) {
        transferTo(m_path);
        return;
    }
    if (m_order.earlyStart)
        startEarly();
    qCDebug(lintavoTrace) << "从url中获取filename :" << suggestedName;
    emit pathNeeded(suggestedName);
}

// The paper comes while the user chooses where it goes: into a file of the
// engine's own, moved to the chosen path on Save.
void PaperDownload::startEarly()
{
    const DownloadEngine::Begun begun = m_engine->transferEarly(m_link);
    m_early = begun.transfer;
    if (!m_early) {
        qCDebug(lintavoTrace) << "PDF未能提前开始下载：" << begun.failure.detail;
        return;
    }
    connect(m_early, &PdfTransfer::finished, this, [this, early = m_early.data()] {
        if (!m_path.isEmpty() || early->end() != PdfTransfer::End::Failed)
            return;
        qCDebug(lintavoTrace) << "提前开始的PDF下载未成：" << early->failure().detail;
        // What the mirror answered is its answer on Save too; a file that
        // failed here may not fail at the chosen place.
        if (!isFileFailure(early->failure())) {
            m_earlyFailure = early->failure();
            m_earlyAnsweredNoPdf = early->answeredNoPdf();
        }
    });
}

void PaperDownload::dropEarly()
{
    if (!m_early || !m_early->isRunning() || !m_early->path().isEmpty())
        return;
    qCDebug(lintavoTrace) << "提前开始的PDF下载已停止，其文件已删除";
    m_early->disconnect(this);
    m_early->cancel();
}

void PaperDownload::setPath(const QString &path)
{
    if (m_ended || !m_path.isEmpty())
        return;
    if (path.isEmpty()) {
        qCDebug(lintavoTrace) << "file open error"; // the dialog was cancelled
        dropEarly();
        endFailed({FailureKind::NoPathChosen}, Stage::Path);
        return;
    }
    m_path = path;
    if (m_earlyFailure) {
        qCDebug(lintavoTrace) << "文件保存路径： " << path;
        if (m_earlyAnsweredNoPdf && tryLaterLink())
            return;
        mirrorEnded(*m_earlyFailure, Stage::Pdf);
        return;
    }
    transferTo(path);
    if (!m_ended)
        qCDebug(lintavoTrace) << "文件保存路径： " << path;
}

void PaperDownload::refusePath(const QString &path)
{
    if (m_ended || !m_path.isEmpty())
        return;
    qCDebug(lintavoTrace) << "file open error" << path;
    dropEarly();
    endFailed({FailureKind::CannotWrite, 0, 0, path}, Stage::Path);
}

// The early transfer goes on at the path when it can, else a new one starts there.
void PaperDownload::transferTo(const QString &path)
{
    if (m_early && m_early->isRunning()) {
        const std::optional<Failure> notMoved = m_engine->saveTo(m_early, path);
        if (!notMoved) {
            follow(m_early);
            return;
        }
        qCDebug(lintavoTrace) << "提前开始的PDF下载未能移到保存位置：" << notMoved->detail;
        dropEarly();
    }
    const DownloadEngine::Begun begun = m_engine->transfer(m_link, path);
    if (!begun.transfer) {
        qCDebug(lintavoTrace) << "file open error" << begun.failure.detail;
        endFailed(begun.failure, Stage::Path);
        return;
    }
    follow(begun.transfer);
}

void PaperDownload::follow(PdfTransfer *transfer)
{
    m_transfer = transfer;
    m_clock.start();
    m_rate = {};
    connect(transfer, &PdfTransfer::progress, this, [this](qint64 received, qint64 total) {
        m_rate.add(received, m_clock.elapsed());
        emit progress(received, total, m_rate.bytesPerSecond());
    });
    connect(transfer, &PdfTransfer::placing, this, &PaperDownload::placing);
    connect(transfer, &PdfTransfer::finished, this, [this, transfer] { transferEnded(transfer); });
}

void PaperDownload::transferEnded(PdfTransfer *transfer)
{
    switch (transfer->end()) {
    case PdfTransfer::End::Saved:
        endSaved();
        return;
    case PdfTransfer::End::Superseded:
        endFailed(transfer->failure(), Stage::Pdf);
        return;
    case PdfTransfer::End::Cancelled:
        endFailed({FailureKind::Stopped}, Stage::Pdf);
        return;
    case PdfTransfer::End::Failed:
    case PdfTransfer::End::Running:
        break;
    }
    // A banner or a page where the paper was expected: the page's next element, if it has one.
    if (transfer->answeredNoPdf() && tryLaterLink())
        return;
    mirrorEnded(transfer->failure(), Stage::Pdf);
}

bool PaperDownload::tryLaterLink()
{
    while (!m_laterLinks.isEmpty()) {
        const QUrl url(m_laterLinks.takeFirst(), QUrl::TolerantMode);
        qCDebug(lintavoTrace) << "PDF链接给出的不是PDF，改试页面上的下一个：" << url;
        const DownloadEngine::Begun begun = m_engine->transfer(url, m_path);
        if (begun.transfer) {
            follow(begun.transfer);
            return true;
        }
        qCDebug(lintavoTrace) << "PDF下载失败：" << begun.failure.detail;
    }
    return false;
}

// What one mirror ended with: the next one where it may have the paper, else the end.
void PaperDownload::mirrorEnded(const Failure &failure, Stage stage)
{
    const std::optional<int> next = stage == Stage::Path ? std::nullopt : nextMirror();
    if (!next || !mayBeOnAnotherMirror(failure)) {
        endFailed(failure, stage);
        return;
    }
    emit mirrorFailed(m_mirror, failure);
    qCDebug(lintavoTrace) << "本站点未能给出论文，改试下一个站点：" << siteLetter(*next)
                          << failure.detail;
    if (m_page)
        m_page->abandon();
    m_page = nullptr;
    dropEarly();
    m_early = nullptr;
    m_earlyFailure.reset();
    m_laterLinks.clear();
    m_link = QUrl();
    qCDebug(lintavoTrace) << "webSite: " << m_order.mirrors.value(*next);
    askMirror(*next);
}

std::optional<int> PaperDownload::nextMirror() const
{
    if (!m_order.everyMirror)
        return std::nullopt;
    return mirrorInTurn(m_order.firstMirror, m_tried, int(m_order.mirrors.size()));
}

void PaperDownload::stop()
{
    if (m_ended)
        return;
    stopWaiting();
    if (m_page)
        m_page->abandon();
    dropEarly();
    // Its end comes at once, and ends this download with it.
    if (m_transfer && m_transfer->isRunning()) {
        m_transfer->cancel();
        if (m_ended)
            return;
    }
    // Put at its path before this download heard of it: the paper is there.
    if (m_transfer && m_transfer->end() == PdfTransfer::End::Saved) {
        endSaved();
        return;
    }
    endFailed({FailureKind::Stopped}, Stage::Pdf);
}

void PaperDownload::endSaved()
{
    if (m_ended)
        return;
    m_failure.reset();
    end();
}

void PaperDownload::endFailed(const Failure &failure, Stage stage)
{
    if (m_ended)
        return;
    m_failure = failure;
    m_failedAt = stage;
    end();
}

void PaperDownload::end()
{
    if (m_ended)
        return;
    m_ended = true;
    stopWaiting();
    emit finished();
}
