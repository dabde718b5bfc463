#include "pagerequest.h"

#include "failurecause.h"
#include "logic/filename.h"
#include "logic/pagefailure.h"
#include "logic/pdfaddress.h"
#include "logic/tracedvalue.h"
#include "trace.h"

#include <QDebug>
#include <QNetworkReply>

namespace {
// Once the link is found, the page is read on this much longer for later
// elements, in case the first one's address proves to be no PDF.
constexpr int maxLaterLinks = 2;
constexpr qint64 maxBytesAfterLink = 256 * 1024;
constexpr int maxTimeAfterLinkMs = 1000;

PageOutcome outcomeOf(const QNetworkReply &page, const LinkScanner &scan)
{
    const bool error = page.error() != QNetworkReply::NoError;
    return {error, page.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            scan.abandoned(), error ? networkFailure(page) : Failure{}};
}
} // namespace

PageRequest::PageRequest(QNetworkReply *reply, QObject *parent) : QObject(parent), m_reply(reply)
{
    m_lookingFurther.setSingleShot(true);
    connect(&m_lookingFurther, &QTimer::timeout, this, &PageRequest::release);
    m_reply->setParent(this);
    connect(m_reply, &QNetworkReply::readyRead, this, &PageRequest::readChunk);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &PageRequest::progress);
    connect(m_reply, &QNetworkReply::finished, this, &PageRequest::pageEnded);
}

PageRequest::~PageRequest()
{
    // The reply goes with the request; its end must not reach a half-destroyed one.
    m_reply->disconnect(this);
}

bool PageRequest::isRunning() const
{
    return m_reply->isRunning();
}

void PageRequest::abandon()
{
    release();
}

void PageRequest::readChunk()
{
    if (m_state == State::Done)
        return;
    qCDebug(lintavoTrace) << "-----------";
    const QByteArray chunk = m_reply->readAll();
    qCDebug(lintavoTrace) << "-----从webpage中提取的qstring：-------" << traced(chunk);
    m_scan.feed(chunk);
    qCDebug(lintavoTrace) << traced(m_scan.element());
    qCDebug(lintavoTrace) << "pdf下载link：" << traced(m_scan.address());
    m_bytesAfterLink += m_state == State::LookingFurther ? chunk.size() : 0;
    takeLinks();
    if (m_state == State::Scanning && m_scan.abandoned())
        m_reply->abort(); // past the size limit: a page without the element
    else if (m_state == State::LookingFurther && m_bytesAfterLink > maxBytesAfterLink)
        release();
}

void PageRequest::pageEnded()
{
    if (m_state != State::Done) {
        if (m_reply->bytesAvailable() > 0)
            m_scan.feed(m_reply->readAll());
        m_scan.finish();
        takeLinks();
        if (m_state == State::Scanning) {
            emit failed(pageFailure(outcomeOf(*m_reply, m_scan)));
        }
        m_state = State::Done;
    }
    deleteLater();
}

void PageRequest::takeLinks()
{
    while (m_scan.found() && m_state != State::Done) {
        // Relative to where the page was in the end, as for a browser.
        const QString link =
            pdfAddress(m_reply->url(), m_scan.address()).toString(QUrl::FullyEncoded);
        m_scan.findNext();
        if (m_state == State::Scanning) {
            m_state = State::LookingFurther;
            // A page left running holds a connection: it goes on only a while.
            m_lookingFurther.start(maxTimeAfterLinkMs);
            emit linkFound(link, suggestedFileName(QUrl(link, QUrl::TolerantMode)));
        } else {
            emit laterLinkFound(link);
            if (++m_laterLinks == maxLaterLinks)
                release();
        }
    }
}

void PageRequest::release()
{
    m_state = State::Done;
    m_lookingFurther.stop();
    if (m_reply->isRunning())
        m_reply->abort();
}
