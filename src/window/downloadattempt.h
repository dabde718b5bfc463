#pragma once

#include "busycursor.h"
#include "modals.h"

#include <QObject>
#include <QPointer>
#include <QRegExp>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DownloadBar;
class DownloadEngine;
class PaperDownload;
class QProgressBar;
class QWidget;
class TaskbarButton;

// One click's download as a person sees it: the busy cursor while the page
// is asked for, the save dialog, the bar and the box at the end, with why it
// ended. The policy of the download is the engine's PaperDownload. A child
// of the window; it goes once it has nothing more to show. Every modal it
// opens may return with the window gone, and the attempt with it: it then
// stops where it is.
class DownloadAttempt : public QObject {
    Q_OBJECT

public:
    // The sites A, B, C and the one selected.
    struct Mirrors {
        QStringList sites;
        int selected = 0;
    };

    DownloadAttempt(QWidget *window, DownloadEngine *engine, DownloadBar *bar,
                    TaskbarButton *taskbar = nullptr);
    ~DownloadAttempt() override;

    // Asked when the mirror is still an example address: lets the user set
    // the sites up, and gives them then, empty when the user left them as they were.
    using SetUpSites = std::function<QStringList()>;
    void setSiteSetUp(SetUpSites setUp) { m_setUpSites = std::move(setUp); }

    // Runs the click for a DOI as read from the field, against the selected
    // mirror; into `path` when one was chosen already, else the save dialog asks.
    void start(const Mirrors &mirrors, const QString &doi, const QRegExp &doiPattern,
               const QString &path = QString());
    // The save dialog offers the DOI as the name rather than the link's.
    void nameByDoi(bool byDoi) { m_nameByDoi = byDoi; }
    // A newer attempt has the progress bar from now on (and the taskbar button).
    void leaveProgressBar() { m_drivesBar = false; }
    // The bar (and the taskbar button) follows this one again, from where it is now.
    void takeProgressBar();
    // Its paper is still on its way.
    bool isRunning() const;
    // The user stops the download: it ends unsaved unless it was saved
    // already, which is then told as ever.
    void stop();
    // The window closes: nothing more is asked of the user or shown.
    void abandon();

signals:
    // The click's own part is over (a box was shown, the dialog cancelled or
    // the transfer started): the buttons may come back.
    void clickEnded();
    // The user asked for the same paper on the site at `mirror`, into `path`
    // when one was chosen.
    void retryWanted(int mirror, const QString &doi, const QString &path);
    // The paper is at `path`; told before its box.
    void saved(const QString &path);
    // It no longer moves the bar: its paper came, or did not.
    void leftProgressBar();
    // Its download has ended, saved or not; its box is still to come.
    void downloadEnded();
    // Nothing more will be shown of it.
    void ended();

private:
    void begin();
    void askWhereToSave(const QString &suggestedName);
    void showProgress(qint64 received, qint64 total, double bytesPerSecond);
    // What the bar says of this attempt, shown while it has the bar.
    void sayOnBar(const QString &text);
    void showPlacing(qint64 copied, qint64 total);
    void paperEnded();
    void showEndOnTaskbar();
    void tell();
    void tellFailure();
    void setUpSitesAndGoOn();
    // The box at the end, modal while the click is still on; with the
    // choice of the next site where it may have the paper. False when the
    // attempt is to stop after it.
    bool showEndBox(Box box, const QString &why, bool offerNextSite);
    // With buttons beside the box's own: `chosen` gets the index of the one clicked.
    bool showEndBox(Box box, const QString &why, const QStringList &choices,
                    const std::function<void(int)> &chosen);
    void endClick();
    void finish();

    QPointer<QWidget> m_window;
    DownloadEngine *m_engine;
    QPointer<DownloadBar> m_bar;
    QPointer<TaskbarButton> m_taskbar;
    int m_taskbarTurn = 0; // its turn on the taskbar button
    SetUpSites m_setUpSites;
    bool m_placing = false;  // the bar shows the copy onto the path's disk
    bool m_drivesBar = true; // until a newer attempt has the bar
    QString m_barText;       // what it says of this attempt
    int m_barValue = 0;
    bool m_clickEnded = false;
    bool m_stopped = false;
    bool m_abandoned = false;
    bool m_nameByDoi = false;

    Mirrors m_mirrors;
    QString m_doi;
    QRegExp m_doiPattern;
    QString m_givenPath;
    QPointer<PaperDownload> m_paper;
    std::optional<BusyCursor> m_busy;
};

// Traces a transfer's progress report and, when `moveBar`, shows it on the
// bar: the percentage, and never 100 before the finished answer proved to
// be the paper.
void showTransferProgress(QProgressBar *bar, bool moveBar, qint64 bytesRead, qint64 totalBytes);
