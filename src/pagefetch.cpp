/*
 * Fetches a web page, feeds it to a link scanner as it arrives and gives the PDF address found to
 * the waiting attempt. getPdfUrl starts the request and ties a PageRequest to the reply; the two
 * slots find it again from the sender, so several pages can be under way without mixing their
 * scanners. Both report through notePageProgress, which ignores a page that is not the current
 * attempt's and ends the wait once the attempt is settled.
 */
#include "lintavo.h"

#include "downloadflow.h"
#include "logic/pagefailure.h"
#include "logic/pdfaddress.h"
#include "logic/tracedvalue.h"
#include "requeststate.h"
#include "trace.h"

#include <QDebug>
#include <QFileInfo>
#include <QNetworkReply>

namespace {
PageOutcome outcomeOf(const QNetworkReply &page, const LinkScanner &scan)
{
    return {page.error() != QNetworkReply::NoError, page.errorString(),
            page.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), scan.abandoned()};
}
} // namespace

void tracePageFailure(const QString &reason)
{
    qCDebug(lintavoTrace) << "页面未给出PDF链接：" << reason;
}

void lintavo::getPdfUrl(const QUrl &url)
{
    qCDebug(lintavoTrace) << "file 参数设定";
    // Named after the last part of the URL's path; httpFinished deletes it through the request's
    // marker.
    pageFile = new QFile(QFileInfo(url.path(QUrl::FullyDecoded)).fileName(), this);
    QNetworkReply *page = get(url);
    reply = page;
    new PageRequest(page, pageFile);
    qCDebug(lintavoTrace) << "pageURL : " << url;
    connect(page, SIGNAL(readyRead()), this, SLOT(httpRegExp()));
    connect(page, SIGNAL(finished()), this, SLOT(httpFinished()));
    qCDebug(lintavoTrace) << "getPdfUrl函数结束于此";
}

void lintavo::httpRegExp()
{
    auto *page = qobject_cast<QNetworkReply *>(sender());
    PageRequest *request = PageRequest::of(page);
    if (!request || !request->marker)
        return;
    qCDebug(lintavoTrace) << "-----------";
    const QByteArray chunk = page->readAll();
    qCDebug(lintavoTrace) << "-----从webpage中提取的qstring：-------" << traced(chunk);
    LinkScanner &scan = request->scanner;
    scan.feed(chunk);
    qCDebug(lintavoTrace) << traced(scan.element());
    qCDebug(lintavoTrace) << "pdf下载link：" << scan.address();
    notePageProgress(page, scan, false);
    // Past the size limit the page is given up; its finished handler ends the attempt.
    if (scan.abandoned())
        page->abort();
}

void lintavo::httpFinished()
{
    auto *page = qobject_cast<QNetworkReply *>(sender());
    PageRequest *request = PageRequest::of(page);
    if (!request)
        return;
    // Bytes not yet read must reach the scanner before finish, or a link at the very end of the
    // page would be missed.
    if (page->bytesAvailable() > 0)
        request->scanner.feed(page->readAll());
    request->scanner.finish();
    if (QFile *marker = request->marker) {
        marker->close();
        // A newer request may have replaced pageFile by now; it is cleared only while it still
        // points to the file deleted below.
        if (pageFile == marker)
            pageFile = nullptr;
        delete marker;
    }
    // Deferred because this runs inside the reply's own signal, and the reply is still read below.
    page->deleteLater();
    if (reply == page)
        reply = nullptr;
    notePageProgress(page, request->scanner, true);
}

void lintavo::notePageProgress(const QNetworkReply *page, const LinkScanner &scan, bool ended)
{
    // Only the waiting attempt's own page may give it a link or end its wait.
    if (!attempt || attempt->page != page)
        return;
    // The first link found stays; later chunks of the page do not replace it.
    if (scan.found() && attempt->link.isEmpty()) {
        // Relative to where the page was in the end, as for a browser.
        attempt->link = pdfAddress(page->url(), scan.address()).toString(QUrl::FullyEncoded);
        pdfLink = attempt->link;
    }
    // Tested before pageEnded is set, so the failure is traced once, and not while the window is
    // closing.
    if (ended && !attempt->pageEnded && attempt->link.isEmpty() && !closing)
        tracePageFailure(pageFailureReason(outcomeOf(*page, scan)));
    // Once true it stays true, whatever a later call passes.
    attempt->pageEnded = attempt->pageEnded || ended;
    if (attempt->settled())
        endAttemptWait();
}

void lintavo::httpReadyRead()
{
    // Only writes to the trace; no data is read here.
    if (pageFile)
        qCDebug(lintavoTrace) << "webpage is ready";
}
