#pragma once

#include "logic/failure.h"
#include "logic/linkscanner.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkReply;

// One article page request: reads the page as it arrives, scans it for the
// PDF's element, and reports the element's link or why the page gave none.
// Once the link is found the page is read on for at most a second and
// 256 KiB more, for up to two later elements, then let go. A child of the
// engine that made it; it deletes itself, and its reply, once the page has
// ended.
class PageRequest : public QObject {
    Q_OBJECT

public:
    // Takes the reply of the page's GET.
    PageRequest(QNetworkReply *reply, QObject *parent);
    ~PageRequest() override;

    bool isRunning() const;
    // Stops the request without a word: no signal comes any more.
    void abandon();

signals:
    // As the page arrives; the total is -1 while no length is known.
    void progress(qint64 bytesReceived, qint64 bytesTotal);
    // The PDF's address as a browser reads it on this page (its fragment
    // kept, never sent), and the file name offered for it. Comes once.
    void linkFound(const QString &link, const QString &suggestedName);
    // A later element's address, to try when the first one's proves no PDF.
    void laterLinkFound(const QString &link);
    // The page ended without a link; the HTTP status, the network's error or
    // that it held no element says why, its detail in the network's words.
    // Comes once, and never after linkFound.
    void failed(const Failure &failure);

private:
    enum class State { Scanning, LookingFurther, Done };

    void readChunk();
    void pageEnded();
    void takeLinks();
    void release();

    QNetworkReply *m_reply; // a child of the request
    LinkScanner m_scan;
    State m_state = State::Scanning;
    QTimer m_lookingFurther;
    qint64 m_bytesAfterLink = 0;
    int m_laterLinks = 0;
};
