#pragma once

#include "siteselector.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class DownloadAttempt;
class DownloadBar;
class QAction;
class DownloadEngine;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QRegExp;
class ReadingListWindow;
struct UserSettings;

// The one window: a DOI field, the download and switch-site buttons, the
// progress bar and the contact line. A face over the download engine: a
// click starts a DownloadAttempt (downloadattempt.h), which drives the
// engine and shows what becomes of it; the window holds no request and no
// file of its own.
class lintavo : public QWidget {
    Q_OBJECT

public:
    explicit lintavo(QWidget *parent = nullptr);
    ~lintavo() override;

    // Puts a DOI in the field, as typed; the download still waits for a click.
    void fillDoi(const QString &text);
    // A later start of the program handed its DOI over: it goes in the field
    // (when there is one) and the window comes to the front. False, and
    // nothing done, once the window is closing.
    bool takeHandedDoi(const QString &doi);
    // Closes without asking: the session ends or a signal came, and no one
    // is there to answer.
    void closeUnattended();

    // The window's slots are reachable by name through the meta-object, in
    // this order, for whoever drives the window that way (automation, the
    // tests): their names and order are part of the window's face, so they
    // stay though a click no longer goes through most of them. Each does by
    // name what it always did; where the work is the engine's, it hands over.
public slots:
    void getPdfUrl(const QUrl &);
    void httpRegExp();
    void setTimer(int);
    void textCapture();
    void startRequest(const QUrl &);
    void httpFinished();
    void httpPDFFinished();
    void httpReadyRead();
    void httpPDFReadyRead();
    QString checkDowloadStatus(const QString &);
    void updateDataReadProgress(qint64, qint64);

protected:
    // Asks once before a running transfer is given up; then ends a waiting
    // attempt and any transfer at once, so that nothing is left running or
    // half-written behind a closed window.
    void closeEvent(QCloseEvent *event) override;
    // A .bib, .ris, .txt or .csv file dropped on the window opens the list with it.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    friend struct downloadClicked;
    lintavo(QWidget *parent, const UserSettings &settings);

    friend struct switchSiteClicked;
    friend struct LintavoTestPeer;

    void addMenu();
    // "批量下载", beside the window: made once, then shown again.
    ReadingListWindow *openReadingList();
    void fieldEdited(const QString &text);
    bool transferring() const;
    void startAttempt(const QRegExp &doiPattern);
    void startAttempt(const QString &doi, const QRegExp &doiPattern, const QString &path);
    void retryOnSite(int mirror, const QString &doi, const QRegExp &doiPattern,
                     const QString &path);
    void paperSaved();
    void barLeft();
    void attemptEnded();
    void switchSite();
    // The set-up dialog; true when the user saved it.
    bool setUpSites();
    void selectedSiteChanged();
    void setButtonsEnabled(bool enabled);
    // Esc: what runs stops, unsaved, and the window is ready for the next click.
    void stopDownloads();
    void stopAttempts();
    void stopEverything();

    // The widgets are children of the window, as is the engine.
    QPushButton *switchSiteButton = nullptr;
    DownloadBar *progressBar = nullptr;
    QLabel *contactLabel = nullptr;
    QLineEdit *doiEdit = nullptr;
    QPushButton *downloadButton = nullptr;
    QAction *setUpAction = nullptr;

    DownloadEngine *engine = nullptr;
    SiteSelector sites;               // which mirror a download asks: webSite()
    QPointer<DownloadAttempt> newest; // the attempt the progress bar follows
    bool closing = false;             // set once, when the window closes or is destroyed
    bool quitConfirmed = false;       // Yes to the question, or no one to ask
    QPointer<QMessageBox> quitQuestion;
    QPointer<ReadingListWindow> readingList;
};
