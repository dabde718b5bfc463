#pragma once

#include "logic/contentdecoder.h"
#include "logic/pdfcheck.h"
#include "partfile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class BackgroundCopy;
class QNetworkReply;
class SegmentedFetch;

// One PDF transfer: writes the answer to its part file as it arrives and,
// once the answer has ended, puts the file at its path only if the answer
// proves to be the whole paper. A child of the engine that made it; it
// deletes itself, with its reply and any file left uncommitted, once it has
// reported its end.
class PdfTransfer : public QObject {
    Q_OBJECT

public:
    enum class End { Running, Saved, Failed, Superseded, Cancelled };
    Q_ENUM(End)

    // How a request is sent: the engine's network, its bounds.
    using Ask = std::function<QNetworkReply *(const QNetworkRequest &)>;

    // Where the file goes: chosen, or not yet (the file is then the
    // transfer's own until moveTo() gives it a path).
    enum class Path { Chosen, NotYet };

    // Sends the PDF's GET at once, and writes the answer to the file opened for it.
    PdfTransfer(const QNetworkRequest &request, Ask ask, std::unique_ptr<PartFile> file, Path path,
                QObject *parent);
    ~PdfTransfer() override;

    // The chosen path, where the file goes; empty while not yet chosen.
    QString path() const { return m_path; }
    QUrl url() const { return m_url; }
    End end() const { return m_end; }
    bool isRunning() const { return m_end == End::Running; }
    // Why it was not saved, once it has ended unsaved.
    Failure failure() const { return m_failure.value_or(Failure{}); }
    // The mirror answered in full, and with something else than a PDF (a
    // page, a banner), or that nothing is there (404, 410): the link, not
    // the network, was wrong.
    bool answeredNoPdf() const { return m_answeredNoPdf; }

    // Gives a transfer begun before its path was chosen the part file for
    // the path: what has arrived moves there and the answer goes on into
    // it. One that was whole before is saved then. Why not, and nothing
    // changed, when the file could not take it over.
    std::optional<Failure> moveTo(std::unique_ptr<PartFile> file);
    // A newer transfer writes the same path: this one ends without a word.
    void supersede();
    // Ends it unsaved, as asked: the file at the path stays as it was.
    void cancel();

signals:
    // As the answer arrives, in the bytes the mirror sends, at most every
    // 50 ms and within 50 ms of the latest piece; the total is -1 when it
    // stated no length. The last report, before finished(), has every byte.
    void progress(qint64 bytesReceived, qint64 bytesTotal);
    // What had arrived before moveTo() is being copied to the chosen path's
    // disk, in the background, so much of it so far.
    void placing(qint64 copied, qint64 total);
    // The transfer has ended; end() and failure() say how.
    void finished();

private:
    void send();
    void headersCame();
    void readChunk();
    bool take(const QByteArray &sent);
    void reportProgress();
    void answerEnded();
    void conclude();
    qint64 statedLength() const;
    bool write(const QByteArray &bytes);
    void fail(const Failure &why);
    bool failed() const { return m_failure.has_value(); }
    PdfVerdict verdict() const;
    void watchForSegments();
    void copyInBackground(std::unique_ptr<PartFile> file);
    void copyDone(const std::optional<Failure> &failure);
    void stopCopy();
    bool copying() const;
    qint64 received() const;

    QNetworkRequest m_request;
    Ask m_ask;
    QNetworkReply *m_reply = nullptr; // a child of the transfer
    bool m_retried = false;           // after an interim answer
    bool m_answeredNoPdf = false;
    bool m_answerEnded = false; // whole, and waiting for its path
    std::unique_ptr<PartFile> m_file;
    std::unique_ptr<PartFile> m_copySource; // the earlier file, while copied from
    BackgroundCopy *m_copy = nullptr;       // a child, while it copies
    bool m_endedWhileCopying = false;
    QString m_path;
    QUrl m_url;
    std::unique_ptr<ContentDecoder> m_decoder; // made when the first bytes come
    SegmentedFetch *m_segments = nullptr;      // a child, when ranges may come as well
    QByteArray m_head;
    PdfTail m_tail;
    qint64 m_received = 0; // as sent
    qint64 m_decoded = 0;  // the paper's own bytes
    qint64 m_written = 0;
    qint64 m_headMs = -1;
    QElapsedTimer m_sinceProgress;
    QElapsedTimer m_sinceSent;        // till the answer's head: about a round trip
    QTimer m_progressLater;           // the latest counts, once the interval is over
    std::optional<Failure> m_failure; // the first reason it cannot be saved
    End m_end = End::Running;
    End m_endAsked = End::Running; // superseded or cancelled, once asked
};
