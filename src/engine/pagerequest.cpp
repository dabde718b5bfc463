#include "pagerequest.h"

#include "logic/filename.h"
#include "logic/pagefailure.h"
#include "logic/pdfaddress.h"
#include "logic/tracedvalue.h"
#include "trace.h"

#include <QDebug>
#include <QNetworkReply>

namespace {
PageOutcome outcomeOf(const QNetworkReply &page, const LinkScanner &scan)
{
    return {page.error() != QNetworkReply::NoError, page.errorString(),
            page.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), scan.abandoned()};
}
} // namespace

PageRequest::PageRequest(QNetworkReply *reply, QObject *parent) : QObject(parent), m_reply(reply)
{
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
    m_reported = true;
    if (m_reply->isRunning())
        m_reply->abort();
}

void PageRequest::readChunk()
{
    if (m_reported)
        return;
    qCDebug(lintavoTrace) << "-----------";
    const QByteArray chunk = m_reply->readAll();
    qCDebug(lintavoTrace) << "-----从webpage中提取的qstring：-------" << traced(chunk);
    m_scan.feed(chunk);
    qCDebug(lintavoTrace) << traced(m_scan.element());
    qCDebug(lintavoTrace) << "pdf下载link：" << m_scan.address();
    if (m_scan.found())
        reportLink();
    else if (m_scan.abandoned())
        m_reply->abort(); // past the size limit: a page without the element
}

void PageRequest::pageEnded()
{
    if (!m_reported) {
        if (m_reply->bytesAvailable() > 0)
            m_scan.feed(m_reply->readAll());
        m_scan.finish();
        if (m_scan.found()) {
            reportLink();
        } else {
            m_reported = true;
            emit failed(pageFailureReason(outcomeOf(*m_reply, m_scan)));
        }
    }
    deleteLater();
}

void PageRequest::reportLink()
{
    m_reported = true;
    // Relative to where the page was in the end, as for a browser.
    const QString link = pdfAddress(m_reply->url(), m_scan.address()).toString(QUrl::FullyEncoded);
    emit linkFound(link, suggestedFileName(QUrl(link, QUrl::TolerantMode)));
    // A page left running holds a connection and goes on being read.
    if (m_reply->isRunning())
        m_reply->abort();
}
