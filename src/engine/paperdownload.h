#pragma once

#include "logic/doi.h"
#include "logic/failure.h"
#include "logic/progress.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRegExp>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <optional>

class DownloadEngine;
class PageRequest;
class PdfTransfer;

// One paper, from its DOI to its PDF at a path, or to one failure: the
// policy of a download. It asks a mirror for the article page and waits a
// bounded time for its link, begins the PDF while the path is still being
// chosen, tries the page's later elements when the first one's address gives
// no PDF and, where asked to, the other mirrors in turn whenever another may
// have the paper. The engine puts the file at its path only with proof that
// it is whole. No widgets: whoever shows it listens to its signals and
// answers pathNeeded() with setPath(). The owner deletes it once finished.
class PaperDownload : public QObject {
    Q_OBJECT

public:
    // What to fetch, from where, and where it goes.
    struct Order {
        QString doi;              // as read from what the user gave
        QStringList mirrors;      // the sites' base addresses, A first
        int firstMirror = 0;      // the one asked first
        bool everyMirror = false; // then each other one in turn, where it may have the paper
        QString path;             // where the paper goes; empty: pathNeeded() asks
        bool earlyStart = true;   // the PDF begins before pathNeeded() is answered
        QRegExp doiPattern = makeDoiPattern();
    };
    // Where a download that was not saved ended.
    enum class Stage { Page, Path, Pdf };

    // A page gets this long to give its link.
    static constexpr int pageTimeoutSeconds = 20;

    PaperDownload(DownloadEngine *engine, Order order, QObject *parent = nullptr);
    ~PaperDownload() override;

    void start();
    // The answer to pathNeeded(): where the paper goes, empty when none was chosen.
    void setPath(const QString &path);
    // The other answer: a path no paper can be saved under, refused before
    // anything is written there.
    void refusePath(const QString &path);
    // The user stops it: nothing more is asked, nothing is left half-written;
    // a paper already put at its path stays saved.
    void stop();

    bool isRunning() const { return !m_ended; }
    bool saved() const { return m_ended && !m_failure; }
    // Why it was not saved, once it has ended unsaved, and where.
    Failure failure() const { return m_failure.value_or(Failure{}); }
    Stage failedAt() const { return m_failedAt; }
    // Where the paper goes, once known.
    QString path() const { return m_path; }
    // The mirror asked last.
    int mirror() const { return m_mirror; }
    QString doi() const { return m_order.doi; }

signals:
    // A mirror is being asked for the article page.
    void pageAsked(int mirror);
    // The page gave the PDF's address and the name it offers for it.
    void linkFound(const QUrl &link, const QString &suggestedName);
    // Where should the paper go? Comes from the event loop, never from
    // within a network handler, so a modal dialog may answer it.
    void pathNeeded(const QString &suggestedName);
    // As the PDF arrives at its path: the total is -1 when none was stated,
    // the rate is over the last few seconds.
    void progress(qint64 received, qint64 total, double bytesPerSecond);
    // What had arrived before the path was chosen is being copied onto the
    // path's disk: so much of it so far.
    void placing(qint64 copied, qint64 total);
    // A mirror failed where another may have the paper, which is asked next.
    void mirrorFailed(int mirror, const Failure &failure);
    void finished();

private:
    bool checkDoi();
    void askMirror(int index);
    void waitStep();
    void stopWaiting();
    void pageLinkFound(const QString &link, const QString &suggestedName);
    void pageFailed(const Failure &failure);
    void timedOut();
    void takeLink(const QString &suggestedName);
    void startEarly();
    void dropEarly();
    void transferTo(const QString &path);
    void follow(PdfTransfer *transfer);
    void transferEnded(PdfTransfer *transfer);
    bool tryLaterLink();
    void mirrorEnded(const Failure &failure, Stage stage);
    std::optional<int> nextMirror() const;
    void endSaved();
    void endFailed(const Failure &failure, Stage stage);
    void end();

    DownloadEngine *m_engine;
    Order m_order;
    int m_mirror = 0;
    int m_tried = 0; // mirrors asked so far
    bool m_ended = false;
    std::optional<Failure> m_failure;
    Stage m_failedAt = Stage::Page;
    QString m_path;

    // One mirror's page, its wait and its links.
    QPointer<PageRequest> m_page;
    QTimer m_waitStep;
    QTimer m_deadline;
    int m_steps = 0;
    QUrl m_link;
    QStringList m_laterLinks;

    // The PDF, begun before its path was chosen, and its failure meanwhile.
    QPointer<PdfTransfer> m_early;
    std::optional<Failure> m_earlyFailure;
    bool m_earlyAnsweredNoPdf = false;
    QPointer<PdfTransfer> m_transfer; // the one at the path
    TransferRate m_rate;
    QElapsedTimer m_clock;
};
