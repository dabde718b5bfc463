#pragma once

#include "partfile.h"

#include <QFile>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>

class LinkScanner;
class QCloseEvent;
class QEventLoop;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;
struct DownloadAttempt;

// The one window: a DOI field, the download and switch-site buttons, the
// progress bar and the contact line. The slots are reachable by name; their
// bodies live in the file of their subsystem.
class lintavo : public QWidget {
    Q_OBJECT

public:
    explicit lintavo(QWidget *parent = nullptr);
    ~lintavo() override;

    // Puts a DOI in the field, as typed; the download still waits for a click.
    void fillDoi(const QString &text);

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
    // Ends a waiting attempt and any transfer at once, so that nothing is
    // left running or half-written behind a closed window.
    void closeEvent(QCloseEvent *event) override;

private:
    friend struct downloadClicked;
    friend struct switchSiteClicked;
    friend struct LintavoTestPeer;

    QNetworkReply *get(const QUrl &url);
    void setButtonsEnabled(bool enabled);
    void endAttemptWait();
    void notePageProgress(const QNetworkReply *page, const LinkScanner &scan, bool ended);
    void abandonRequests();
    bool refuseUnfetchable(const QUrl &url);
    void supersedeTransfersTo(const QString &path);
    void showTransferFailure();
    void reportTransferEnd(bool saved);
    bool drivesProgressBar(const QObject *replySender) const;

    // The window's own state, in its fixed order. The widgets, the manager
    // and the page marker are children of the window; reply is owned by the
    // manager; saveFile is owned here until startRequest hands it on.
    QString doi;
    QString pdfLink;
    QUrl pageUrl;
    QFile *pageFile = nullptr;          // marker of the latest page request
    std::unique_ptr<PartFile> saveFile; // opened by the download flow, taken by startRequest
    QString webSite;
    QPushButton *switchSiteButton = nullptr;
    QProgressBar *progressBar = nullptr;
    QPointer<QNetworkReply> reply;            // the request most recently started
    QNetworkAccessManager *manager = nullptr; // one for the window, made on first use
    QLabel *contactLabel = nullptr;
    QLineEdit *doiEdit = nullptr;
    QPushButton *downloadButton = nullptr;

    // Added state: each lives as long as the window unless it says otherwise.
    // Per-request state lives in PageRequest and PdfTransfer, children of
    // their reply (requeststate.h); per-click state in DownloadAttempt.
    QStringList siteUrls; // A, B and C: the build settings as the user's file overrides them
    DownloadAttempt *attempt = nullptr;  // not owned: on the stack of the click that waits
    QEventLoop *runningWait = nullptr;   // not owned: on the stack of the innermost setTimer
    QPointer<QNetworkReply> barTransfer; // not owned: the transfer the progress bar follows
    bool closing = false;                // set once, when the window closes or is destroyed
    int transferTimeoutMs = 60 * 1000;   // a transfer silent this long fails
};
