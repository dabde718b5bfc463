#pragma once

#include "logic/linkscanner.h"

#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkReply;

// One article page request: reads the page as it arrives, scans it for the
// PDF's element, and reports the element's link or why the page gave none.
// The page is let go as soon as its link is found. A child of the engine
// that made it; it deletes itself, and its reply, once the page has ended.
class PageRequest : public QObject {
    Q_OBJECT

public:
    // Takes the reply of the page's GET.
    PageRequest(QNetworkReply *reply, QObject *parent);
    ~PageRequest() override;

    bool isRunning() const;
    // Stops the request without a word: neither signal comes any more.
    void abandon();

signals:
    // As the page arrives; the total is -1 while no length is known.
    void progress(qint64 bytesReceived, qint64 bytesTotal);
    // The PDF's address as a browser reads it on this page (its fragment
    // kept, never sent), and the file name offered for it. Comes once.
    void linkFound(const QString &link, const QString &suggestedName);
    // The page ended without a link; the HTTP status, the network's error or
    // that it held no element says why. Comes once, and never after linkFound.
    void failed(const QString &reason);

private:
    void readChunk();
    void pageEnded();
    void reportLink();

    QNetworkReply *m_reply; // a child of the request
    LinkScanner m_scan;
    bool m_reported = false; // a signal came, or the request was abandoned
};
