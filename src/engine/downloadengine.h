#pragma once

#include "logic/failure.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class PageRequest;
class PartFile;
class PdfTransfer;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

// Gets papers from the mirrors, with no widget of its own: asks for an
// article page and reports its PDF's link, and writes a PDF to a path,
// putting it there only when it proves to be the whole paper. Each request
// is an object of its own, a child of the engine, that reports by its
// signals and goes once it has ended. One writer per path: a transfer to a
// path ends any older one still writing it.
class DownloadEngine : public QObject {
    Q_OBJECT

public:
    explicit DownloadEngine(QObject *parent = nullptr);
    ~DownloadEngine() override;

    // Asks for the article page at `url`; its link or why it gave none comes
    // by the request's signals.
    PageRequest *fetchPage(const QUrl &url);
    // A transfer that has begun, or why none could: nothing was asked of
    // the network then.
    struct Begun {
        PdfTransfer *transfer = nullptr;
        Failure failure;
    };
    // Asks for the PDF at `link` and writes it to `path` through a hidden
    // part file beside it, unless `link` is no https address with a host or
    // no part file can be made there.
    Begun transfer(const QUrl &link, const QString &path);
    // The same before the path is chosen, into a part file of the engine's
    // own (in the user's cache folder), so that the paper comes while the
    // user chooses; saveTo() then gives it its path.
    Begun transferEarly(const QUrl &link);
    // Moves an early transfer's file to a part file for `path`, where it
    // goes on; why not, when it cannot (the transfer is as it was).
    std::optional<Failure> saveTo(PdfTransfer *early, const QString &path);
    // Opens a TLS connection to the site at `url` ahead of its first
    // request, so the click does not wait for the handshake.
    void warmUp(const QUrl &url);

    // Ends every request now: pages without a word, transfers unsaved.
    void cancelAll();

    // A request silent this long fails (a minute unless set).
    void setTransferTimeout(int ms);
    // True while any of its requests runs.
    bool isBusy() const;
    // True while an article page is being read.
    bool isFetchingPage() const;
    // True while a PDF is being written.
    bool isTransferring() const;

signals:
    // A request has started (after its trace lines): for those who watch it.
    void pageStarted(PageRequest *page);
    void transferStarted(PdfTransfer *transfer);

private:
    PdfTransfer *start(const QUrl &link, std::unique_ptr<PartFile> file, bool pathChosen);
    QNetworkReply *get(const QNetworkRequest &request);
    void releaseIdleConnections();
    QList<QNetworkReply *> replies() const;
    void supersedeTransfersTo(const QString &path);

    QNetworkAccessManager *m_network;         // a child of the engine
    QList<QPointer<QNetworkReply>> m_warming; // pre-connections not yet ended
};
