#include "downloadengine.h"

#include "logic/pdfaddress.h"
#include "logic/tracedvalue.h"
#include "pagerequest.h"
#include "pdftransfer.h"
#include "trace.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTimer>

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

// Only the network is asked for a paper: no file:, data: or other local address.
std::optional<Failure> unfetchable(const QUrl &link)
{
    if (isFetchablePdfAddress(link))
        return std::nullopt;
    return Failure{FailureKind::NotHttpsLink, 0, 0,
                   QStringLiteral("not an https address: ") + link.toString()};
}

// Where a transfer begun before its path was chosen writes: the user's own
// cache, which is theirs alone and usually on the disk of their folders.
QString earlyFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("partial"));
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
    // A second connection while the page is read: a PDF on the same host
    // that starts before the page's end needs no handshake of its own.
    warmUp(url);
    // Once the page is over and nothing else runs, what was opened for it goes.
    connect(page, &QObject::destroyed, this, &DownloadEngine::releaseIdleConnections,
            Qt::QueuedConnection);
    qCDebug(lintavoTrace) << "pageURL : " << traced(url);
    qCDebug(lintavoTrace) << "getPdfUrl函数结束于此";
    emit pageStarted(page);
    return page;
}

DownloadEngine::Begun DownloadEngine::transfer(const QUrl &link, const QString &path)
{
    if (const auto refused = unfetchable(link))
        return {nullptr, *refused};
    PartFile::Opened part = PartFile::openFor(path);
    if (!part.file)
        return {nullptr, part.failure};
    supersedeTransfersTo(part.file->fileName());
    return {start(link, std::move(part.file), true), {}};
}

DownloadEngine::Begun DownloadEngine::transferEarly(const QUrl &link)
{
    if (const auto refused = unfetchable(link))
        return {nullptr, *refused};
    const QString folder = earlyFolder();
    if (!QDir().mkpath(folder))
        return {nullptr,
                {FailureKind::CannotWrite, 0, 0, QStringLiteral("no cache folder: ") + folder}};
    // Named for one path in the folder, so a crash's leftovers go with the next one.
    PartFile::Opened part = PartFile::openFor(QDir(folder).filePath(QStringLiteral("early.pdf")));
    if (!part.file)
        return {nullptr, part.failure};
    return {start(link, std::move(part.file), false), {}};
}

std::optional<Failure> DownloadEngine::saveTo(PdfTransfer *early, const QString &path)
{
    if (!early || !early->isRunning() || !early->path().isEmpty())
        return Failure{FailureKind::CannotWrite, 0, 0, QStringLiteral("no early download to move")};
    PartFile::Opened part = PartFile::openFor(path);
    if (!part.file)
        return part.failure;
    supersedeTransfersTo(part.file->fileName());
    return early->moveTo(std::move(part.file));
}

PdfTransfer *DownloadEngine::start(const QUrl &link, std::unique_ptr<PartFile> file,
                                   bool pathChosen)
{
    // The fragment belongs to the link, not to the request. A PDF needs no
    // compression, and Qt would undo one without telling a stream cut short
    // where its pieces end: the transfer undoes what a mirror still sends.
    QNetworkRequest request(link.adjusted(QUrl::RemoveFragment));
    request.setRawHeader("Accept-Encoding", "identity");
    auto *pdf = new PdfTransfer(
        request, [this](const QNetworkRequest &asked) { return get(asked); }, std::move(file),
        pathChosen ? PdfTransfer::Path::Chosen : PdfTransfer::Path::NotYet, this);
    // A failed or stopped transfer leaves no connection open behind it.
    connect(pdf, &PdfTransfer::finished, this, [this, pdf] {
        if (pdf->end() != PdfTransfer::End::Saved)
            QTimer::singleShot(0, this, &DownloadEngine::releaseIdleConnections);
    });
    qCDebug(lintavoTrace) << "PDFurl : " << traced(link);
    emit transferStarted(pdf);
    return pdf;
}

void DownloadEngine::warmUp(const QUrl &url)
{
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return;
    // Qt keeps the reply of a pre-connection among the manager's children
    // for as long as the manager lives: each goes here once it has ended.
    m_warming.removeAll(QPointer<QNetworkReply>());
    const QList<QNetworkReply *> before = replies();
    m_network->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    for (QNetworkReply *reply : replies()) {
        if (before.contains(reply))
            continue;
        m_warming.append(reply);
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }
}

QList<QNetworkReply *> DownloadEngine::replies() const
{
    return m_network->findChildren<QNetworkReply *>(QString(), Qt::FindDirectChildrenOnly);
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
    releaseIdleConnections();
}

void DownloadEngine::releaseIdleConnections()
{
    // Only when idle: Qt ends the requests still on them too.
    if (isBusy())
        return;
    for (const QPointer<QNetworkReply> &warming : qAsConst(m_warming))
        if (warming) {
            warming->abort();
            warming->deleteLater();
        }
    m_warming.clear();
    m_network->clearConnectionCache();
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
