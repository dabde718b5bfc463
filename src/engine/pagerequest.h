#pragma once

#include "logic/failure.h"
#include "logic/linkscanner.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>

class QNetworkReply;

// One article page request: reads the page as it arrives, scans it for the
// PDF's element, and reports the element's link or why the page gave none.
// Once the link is found the page is read on for at most a second and
// 256 KiB more, for up to two later elements, then let go. A first element
// whose address names no PDF (a banner's) is held back as long: one found
// after it that names a PDF comes first, the banner as a later element.
// A child of the engine that made it; it deletes itself, and its reply, once
// the page has ended.
//
// A connection opened ahead or kept alive may have been dropped on the way
// without a word: a page asked over one that brings no byte within
// silentConnectionMs is asked once more, on a new connection, and whichever
// answers first is read, the other let go.
class PageRequest : public QObject {
    Q_OBJECT

public:
    using Ask = std::function<QNetworkReply *()>;
    // A mirror's page mostly comes within half a second. Past this a silent
    // connection costs little of the page's 20 s; a slow mirror (6 s seen)
    // is merely asked twice, and read from whichever answers first.
    static constexpr int silentConnectionMs = 3000;

    // `ask` sends the page's GET (again, once, after an interim answer Qt
    // took for the answer); `askAgain`, when given, sends it on a new
    // connection.
    PageRequest(Ask ask, Ask askAgain, QObject *parent);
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
    enum class State { Scanning, Holding, LookingFurther, Done };

    void follow(QNetworkReply *reply);
    bool answeredBy(QNetworkReply *reply);
    void drop(QNetworkReply *reply);
    void endedSilent(QNetworkReply *reply);
    void askAgain();
    void readChunk();
    void pageEnded();
    void takeLinks();
    void giveHeld(int first);
    void laterLink(const QString &link);
    void stopLooking();
    void release();

    QNetworkReply *m_reply;           // the one read; a child of the request, as m_again
    QNetworkReply *m_again = nullptr; // asked again while neither has answered
    bool m_answered = false;
    Ask m_ask;
    Ask m_askAgain;
    bool m_askedPastInterim = false;
    QTimer m_silence;
    LinkScanner m_scan;
    State m_state = State::Scanning;
    QTimer m_lookingFurther;
    QStringList m_held; // links found, none yet given
    qint64 m_bytesAfterLink = 0;
    int m_laterLinks = 0;
};
