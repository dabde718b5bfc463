#pragma once

#include "busycursor.h"
#include "engine/pdftransfer.h"
#include "logic/failure.h"
#include "modals.h"

#include <QObject>
#include <QPointer>
#include <QRegExp>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

class DownloadEngine;
class PageRequest;
class QProgressBar;
class QWidget;

// One click's download, from the DOI check to the end of its PDF transfer:
// asks the engine for the article page, waits a bounded time for its link,
// asks where to save, hands link and path to the engine and shows the
// transfer's progress and end. A child of the window; it goes once it has
// nothing more to show. Every modal it opens may return with the window
// gone, and the attempt with it: it then stops where it is.
class DownloadAttempt : public QObject {
    Q_OBJECT

public:
    DownloadAttempt(QWidget *window, DownloadEngine *engine, QProgressBar *bar);
    ~DownloadAttempt() override;

    // Asked when the mirror is still an example address: lets the user set
    // the sites up, and gives the selected one's address then, empty when
    // the user left it as it was.
    using SetUpSites = std::function<QString()>;
    void setSiteSetUp(SetUpSites setUp) { m_setUpSites = std::move(setUp); }

    // Runs the click for the DOI in the field's text, against the mirror at `webSite`.
    void start(const QString &webSite, const QString &doiText, const QRegExp &doiPattern);
    // A newer attempt has the progress bar from now on.
    void leaveProgressBar() { m_drivesBar = false; }
    // The window closes, or the user stops the download: nothing more is
    // asked of the user or shown.
    void stop();

signals:
    // The click's own part is over (a box was shown, the dialog cancelled or
    // the transfer started): the buttons may come back.
    void clickEnded();

private:
    bool checkDoi(const QRegExp &doiPattern);
    bool haveRealSite(QString *webSite);
    void awaitLink();
    void waitStep();
    void stopWaiting();
    void linkFound(const QString &link, const QString &suggestedName);
    void pageFailed(const QString &reason, const Failure &why);
    void timedOut();
    void takeLink(const QString &suggestedName);
    void startEarly(const QUrl &url);
    void dropEarlyTransfer();
    void askWhereToSave(const QUrl &url, const QString &fileName);
    PdfTransfer *transferTo(const QUrl &url, const QString &path, QString *error);
    void follow(PdfTransfer *transfer);
    // How a transfer ended, kept when it ended before its path was chosen.
    struct Outcome {
        PdfTransfer::End end;
        bool answeredNoPdf;
        Failure why;
        QString path;
    };
    void transferEnded(const Outcome &outcome);
    bool tryLaterLink(const QString &path);
    // Shows a modal box, with why under its text; false when the attempt is to stop after it.
    bool showBox(Box box, const QString &why = QString());
    void endClick();

    QPointer<QWidget> m_window;
    DownloadEngine *m_engine;
    QPointer<QProgressBar> m_bar;
    SetUpSites m_setUpSites;
    bool m_drivesBar = true; // until a newer attempt has the bar
    bool m_transferring = false;
    bool m_clickEnded = false;
    bool m_stopped = false;

    // What the click took and found.
    QString doi;
    QUrl pageUrl;
    QString pdfLink;
    QString m_savePath;                    // as the user chose it
    QPointer<PdfTransfer> m_early;         // begun before the path was chosen
    std::optional<Outcome> m_earlyFailure; // its answer's failure, before Save

    // The wait for the page's link, and the page's later elements.
    QPointer<PageRequest> m_page;
    QStringList m_laterLinks;
    QTimer m_waitStep;
    int m_steps = 0;
    std::optional<BusyCursor> m_busy;
};

// Traces a transfer's progress report and, when `moveBar`, shows it on the
// bar: the percentage, and never 100 before the finished answer proved to
// be the paper.
void showTransferProgress(QProgressBar *bar, bool moveBar, qint64 bytesRead, qint64 totalBytes);
