#include "downloadattempt.h"

#include "engine/paperdownload.h"
#include "logic/progress.h"
#include "logic/savefolder.h"
#include "logic/siteurl.h"
#include "settings/usersettings.h"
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

DownloadAttempt::DownloadAttempt(QWidget *window, DownloadEngine *engine, QProgressBar *bar)
    : QObject(window), m_window(window), m_engine(engine), m_bar(bar)
{
}

DownloadAttempt::~DownloadAttempt() = default;

void DownloadAttempt::start(const Mirrors &mirrors, const QString &doi, const QRegExp &doiPattern,
                            const QString &path)
{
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
    delete m_paper;
    m_paper = new PaperDownload(m_engine, order, this);
    connect(m_paper, &PaperDownload::pageAsked, this, [this] { m_busy.emplace(); });
    connect(m_paper, &PaperDownload::linkFound, this, [this] { m_busy.reset(); });
    connect(m_paper, &PaperDownload::pathNeeded, this, &DownloadAttempt::askWhereToSave);
    connect(m_paper, &PaperDownload::progress, this, [this](qint64 received, qint64 total) {
        showTransferProgress(m_bar, m_drivesBar && !m_placing, received, total);
    });
    connect(m_paper, &PaperDownload::placing, this, &DownloadAttempt::showPlacing);
    connect(m_paper, &PaperDownload::finished, this, &DownloadAttempt::paperEnded);
    m_paper->start();
}

void DownloadAttempt::stop()
{
    m_stopped = true;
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
    const QString path =
        askSavePath(m_window, QStringLiteral("选择文件保存路径"), saveDialogStart(suggestedName));
    if (!alive || m_stopped || !m_paper)
        return;
    m_paper->setPath(path);
    // The transfer goes on at the path: the click's own part is over.
    if (m_paper->isRunning())
        endClick();
}

void DownloadAttempt::showPlacing(qint64 copied, qint64 total)
{
    if (!m_bar || !m_drivesBar)
        return;
    // The bar tells the copy apart from the download while it lasts.
    const qint64 percent = progressPercent(copied, total);
    m_placing = copied < total;
    m_bar->setFormat(copied < total ? QStringLiteral("正在移至保存位置 %p%")
                                    : QStringLiteral("%p%"));
    if (percent >= 0 && percent <= 100)
        m_bar->setValue(int(qMin<qint64>(percent, 99)));
}

void DownloadAttempt::paperEnded()
{
    m_busy.reset();
    if (m_bar && m_drivesBar) {
        m_bar->setFormat(QStringLiteral("%p%"));
        m_bar->setValue(m_paper->saved() ? 100 : 0);
    }
    m_drivesBar = false; // a late report must not move it again
    // From the event loop: the end may come from within a reply's handler,
    // where no modal loop may run or hold a newer attempt's wait.
    QTimer::singleShot(0, this, &DownloadAttempt::tell);
}

void DownloadAttempt::tell()
{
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
    showEndBox(Box::Saved,
               QStringLiteral("文件保存在：") +
                   QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
               false);
}

void DownloadAttempt::tellFailure()
{
    const Failure failure = m_paper->failure();
    switch (failure.kind) {
    case FailureKind::NoDoi:
        showEndBox(Box::EmptyDoi, QString(), false);
        return;
    case FailureKind::NotADoi:
        if (showEndBox(Box::MalformedDoi, QString(), false))
            qCDebug(lintavoTrace) << "Doi输入格式错误,请重新输入";
        return;
    case FailureKind::SiteNotSetUp:
        setUpSitesAndGoOn();
        return;
    case FailureKind::NoPathChosen:
    case FailureKind::Stopped:
    case FailureKind::Superseded:
        endClick();
        finish();
        return;
    default:
        break;
    }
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
    const QStringList sites = m_setUpSites ? m_setUpSites() : QStringList();
    if (!alive)
        return;
    if (m_stopped) {
        finish();
        return;
    }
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
    const int next = (m_paper->mirror() + 1) % qMax(1, int(m_mirrors.sites.size()));
    const QString choice =
        offerNextSite ? QStringLiteral("换站点 %1 重试").arg(siteLetter(next)) : QString();
    const QString doi = m_doi;
    const QString path = m_paper->path();
    if (m_clickEnded) {
        openBox(m_window, box, why, choice,
                [attempt = QPointer<DownloadAttempt>(this), next, doi, path] {
                    if (attempt)
                        emit attempt->retryWanted(next, doi, path);
                });
        finish();
        return true;
    }
    const QPointer<DownloadAttempt> alive(this);
    const bool again = choice.isEmpty() ? (execBox(m_window, box, why), false)
                                        : execBox(m_window, box, why, choice);
    if (!alive)
        return false;
    if (m_stopped) {
        finish();
        return false;
    }
    endClick();
    finish();
    if (again)
        emit retryWanted(next, doi, path);
    return true;
}

void DownloadAttempt::endClick()
{
    if (!m_clickEnded) {
        m_clickEnded = true;
        emit clickEnded();
    }
}

void DownloadAttempt::finish()
{
    emit ended();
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
