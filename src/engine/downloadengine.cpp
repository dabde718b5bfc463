#include "downloadengine.h"

#include "logic/pdfaddress.h"
#include "logic/tracedvalue.h"
#include "pagerequest.h"
#include "pdftransfer.h"
#include "trace.h"

#include <QDebug>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

namespace {
// Qt 5.15 caps an HTTPS socket's own read buffer at 64 KiB (an internal
// constant of its HTTP code). A reply bounded at the same size takes whole
// socket buffers at a time and moves a PDF at curl's speed; 1 MiB measured
// slower than no bound at all. A newer Qt may change the constant:
// `scripts/bench --only ingredients` shows whether 64 KiB still leads.
constexpr qint64 replyReadBufferBytes = 64 * 1024;
constexpr int defaultTransferTimeoutMs = 60 * 1000;

bool samePath(const QString &a, const QString &b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}
} // namespace

DownloadEngine::DownloadEngine(QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    // Follows moved pages and PDFs, never from https down to http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_network->setTransferTimeout(defaultTransferTimeoutMs);
}

DownloadEngine::~DownloadEngine()
{
    cancelAll();
}

PageRequest *DownloadEngine::fetchPage(const QUrl &url)
{
    qCDebug(lintavoTrace) << "file 参数设定";
    auto *page = new PageRequest(get(QNetworkRequest(url)), this);
    qCDebug(lintavoTrace) << "pageURL : " << traced(url);
    qCDebug(lintavoTrace) << "getPdfUrl函数结束于此";
    emit pageStarted(page);
    return page;
}

PdfTransfer *DownloadEngine::transfer(const QUrl &link, const QString &path, QString *error)
{
    // Only the network is asked for a paper: no file:, data: or other local address.
    if (!isFetchablePdfAddress(link)) {
        *error = QStringLiteral("not an https address: ") + link.toString();
        return nullptr;
    }
    std::unique_ptr<PartFile> file = PartFile::openFor(path, error);
    if (!file)
        return nullptr;
    supersedeTransfersTo(file->fileName());
    // The fragment belongs to the link, not to the request. A PDF needs no
    // compression, and Qt would undo one without telling a stream cut short
    // where its pieces end: the transfer undoes what a mirror still sends.
    QNetworkRequest request(link.adjusted(QUrl::RemoveFragment));
    request.setRawHeader("Accept-Encoding", "identity");
    auto *pdf = new PdfTransfer(
        request, [this](const QNetworkRequest &asked) { return get(asked); }, std::move(file),
        this);
    qCDebug(lintavoTrace) << "PDFurl : " << traced(link);
    emit transferStarted(pdf);
    return pdf;
}

void DownloadEngine::cancelAll()
{
    const auto pages = findChildren<PageRequest *>(QString(), Qt::FindDirectChildrenOnly);
    for (PageRequest *page : pages)
        page->abandon();
    const auto transfers = findChildren<PdfTransfer *>(QString(), Qt::FindDirectChildrenOnly);
    for (PdfTransfer *pdf : transfers)
        if (pdf->isRunning())
            pdf->cancel();
}

void DownloadEngine::setTransferTimeout(int ms)
{
    m_network->setTransferTimeout(ms);
}

bool DownloadEngine::isBusy() const
{
    return isFetchingPage() || isTransferring();
}

bool DownloadEngine::isTransferring() const
{
    const auto transfers = findChildren<PdfTransfer *>(QString(), Qt::FindDirectChildrenOnly);
    return std::any_of(transfers.begin(), transfers.end(),
                       [](const PdfTransfer *t) { return t->isRunning(); });
}

bool DownloadEngine::isFetchingPage() const
{
    const auto pages = findChildren<PageRequest *>(QString(), Qt::FindDirectChildrenOnly);
    return std::any_of(pages.begin(), pages.end(),
                       [](const PageRequest *p) { return p->isRunning(); });
}

QNetworkReply *DownloadEngine::get(const QNetworkRequest &request)
{
    QNetworkReply *answer = m_network->get(request);
    // Unbounded, Qt's network thread reads ahead of the handlers and a large
    // page or PDF piles up in memory; bounded, the socket waits instead.
    answer->setReadBufferSize(replyReadBufferBytes);
    return answer;
}

void DownloadEngine::supersedeTransfersTo(const QString &path)
{
    // One writer per file, the one chosen last: an older transfer to the same
    // path would otherwise commit over it if it ended later.
    const auto transfers = findChildren<PdfTransfer *>(QString(), Qt::FindDirectChildrenOnly);
    for (PdfTransfer *older : transfers)
        if (older->isRunning() && samePath(older->path(), path))
            older->supersede();
}
