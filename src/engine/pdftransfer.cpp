#include "pdftransfer.h"

#include "backgroundcopy.h"
#include "directreply.h"
#include "failurecause.h"
#include "logic/pdfcheck.h"
#include "logic/tracedvalue.h"
#include "segmentedfetch.h"
#include "trace.h"

#include <QDebug>
#include <QNetworkReply>

namespace {
constexpr qint64 progressIntervalMs = 50;
}

// The path is read from m_file because `file` has already been moved from; this needs m_file to be
// declared before m_path.
PdfTransfer::PdfTransfer(const QNetworkRequest &request, Ask ask, std::unique_ptr<PartFile> file,
                         Path path, QObject *parent)
    : QObject(parent), m_request(request), m_ask(std::move(ask)), m_file(std::move(file)),
      m_path(path == Path::Chosen ? m_file->fileName() : QString()), m_url(request.url())
{
    m_progressLater.setSingleShot(true);
    connect(&m_progressLater, &QTimer::timeout, this, [this] {
        m_sinceProgress.start();
        emit progress(received(), statedLength());
    });
    send();
}

void PdfTransfer::send()
{
    m_reply = m_ask(m_request);
    m_sinceSent.start();
    m_reply->setParent(this);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &PdfTransfer::headersCame);
    connect(m_reply, &QNetworkReply::readyRead, this, &PdfTransfer::readChunk);
    connect(m_reply, &QNetworkReply::finished, this, &PdfTransfer::answerEnded);
}

void PdfTransfer::headersCame()
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_headMs < 0 && status >= 200)
        m_headMs = m_sinceSent.elapsed();
    // Asked once more, the engine reads the host's answers itself, past
    // the interim ones.
    if (!isInterimAnswer(*m_reply) || m_retried || m_received > 0)
        return;
    m_retried = true;
    qCDebug(lintavoTrace) << "PDF请求收到临时答复，重试一次：" << status;
    QNetworkReply *interim = m_reply;
    interim->disconnect(this);
    interim->abort();
    interim->deleteLater();
    send();
}

PdfTransfer::~PdfTransfer()
{
    // The reply goes with the transfer; its end must not reach a half-destroyed one.
    m_reply->disconnect(this);
}

void PdfTransfer::supersede()
{
    stopCopy();
    m_endAsked = End::Superseded;
    fail({FailureKind::Superseded, 0, 0, QStringLiteral("a newer download writes the same file")});
    if (m_segments)
        m_segments->abortAll();
    m_reply->abort();
}

void PdfTransfer::cancel()
{
    stopCopy();
    m_endAsked = End::Cancelled;
    if (m_segments)
        m_segments->abortAll();
    if (!m_answerEnded) {
        m_reply->abort();
        return;
    }
    fail({FailureKind::Stopped, 0, 0, QStringLiteral("cancelled before it was saved")});
    conclude();
}

std::optional<Failure> PdfTransfer::moveTo(std::unique_ptr<PartFile> file)
{
    if (!m_path.isEmpty() || !isRunning())
        return Failure{FailureKind::CannotWrite, 0, 0, QStringLiteral("no early download to move")};
    // Several streams write where they may: copied at once, none of them
    // writing meanwhile. One stream alone, in order, or all of them ended:
    // copied in the background.
    const bool inOrder = !m_segments || m_segments->firstAlone() || m_answerEnded;
    switch (inOrder ? file->takeOverByRename(*m_file) : PartFile::Taken::Failed) {
    case PartFile::Taken::Moved:
        m_file = std::move(file);
        break;
    case PartFile::Taken::ToCopy:
        if (!file->extendTo(m_segments ? m_segments->received() : m_written))
            return file->failure(); // the earlier file, closed, fails the next write
        copyInBackground(std::move(file));
        break;
    case PartFile::Taken::Failed:
        if (inOrder || !file->takeOver(*m_file))
            return file->failure();
        m_file = std::move(file);
        break;
    }
    m_path = m_file->fileName();
    if (m_segments)
        m_segments->setFile(m_file.get());
    // After the caller has heard of the path: what arrived so far, and the
    // end it may already have had.
    QTimer::singleShot(0, this, [this] {
        if (!isRunning())
            return;
        if (m_received > 0)
            emit progress(received(), statedLength());
        if (m_answerEnded && !copying())
            conclude();
    });
    return std::nullopt;
}

void PdfTransfer::copyInBackground(std::unique_ptr<PartFile> file)
{
    // What the earlier file holds is copied in under the new one's appends.
    const qint64 size = m_segments ? m_segments->received() : m_written;
    m_copy = new BackgroundCopy(m_file->writtenName(), file->writtenName(), {{0, size}}, this);
    m_copySource = std::move(m_file);
    m_file = std::move(file);
    if (m_segments)
        m_segments->holdPlanning(true);
    connect(m_copy, &BackgroundCopy::progressed, this, &PdfTransfer::placing);
    connect(m_copy, &BackgroundCopy::done, this, &PdfTransfer::copyDone);
    qCDebug(lintavoTrace) << "PDF移至另一磁盘，后台复制：" << size;
    m_copy->start();
}

void PdfTransfer::copyDone(const std::optional<Failure> &failure)
{
    emit placing(m_copy->total(), m_copy->total());
    m_copy->deleteLater();
    m_copy = nullptr;
    m_copySource.reset(); // removes the earlier file
    if (m_segments)
        m_segments->holdPlanning(false);
    if (failure) {
        Failure why = *failure;
        why.detail = QStringLiteral("could not move the file: ") + why.detail;
        fail(why);
        if (m_segments)
            m_segments->abortAll();
        if (!m_answerEnded && !m_endedWhileCopying) {
            m_reply->abort();
            return;
        }
    }
    if (m_endedWhileCopying) {
        m_endedWhileCopying = false;
        answerEnded();
    } else if (m_answerEnded) {
        conclude();
    }
}

void PdfTransfer::stopCopy()
{
    if (!copying())
        return;
    delete m_copy; // waits for its thread, which stops at its next piece
    m_copy = nullptr;
    m_copySource.reset();
    fail({FailureKind::Stopped, 0, 0, QStringLiteral("stopped while the file was moved")});
    if (m_endedWhileCopying) {
        m_endedWhileCopying = false;
        QTimer::singleShot(0, this, &PdfTransfer::answerEnded);
    }
}

bool PdfTransfer::copying() const
{
    return m_copy != nullptr;
}

void PdfTransfer::readChunk()
{
    // A write that fell short, or a stream that cannot be undone, ends it at once.
    if (!take(m_reply->readAll()))
        m_reply->abort();
}

bool PdfTransfer::take(const QByteArray &sent)
{
    if (!m_decoder) {
        m_decoder = std::make_unique<ContentDecoder>(m_reply->rawHeader("Content-Encoding"));
        watchForSegments();
    }
    m_received += sent.size();
    reportProgress();
    const QByteArray paper = m_decoder->feed(sent);
    if (!m_decoder->error().isEmpty()) {
        fail({FailureKind::NotWholePdf, 0, 0, m_decoder->error()});
        return false;
    }
    return write(paper);
}

void PdfTransfer::reportProgress()
{
    // Qt's own reports are choked to one in 100 ms and miss the last piece
    // before a stall; these come at most every 50 ms, and the latest counts
    // always follow within that time.
    if (!m_sinceProgress.isValid() || m_sinceProgress.elapsed() >= progressIntervalMs) {
        m_progressLater.stop();
        m_sinceProgress.start();
        emit progress(received(), statedLength());
    } else if (!m_progressLater.isActive()) {
        // With a report at 0 ms, a piece at 20 ms starts the timer for 30 ms; one at 35 ms finds
        // it running, and the report at 50 ms covers both.
        m_progressLater.start(int(progressIntervalMs - m_sinceProgress.elapsed()));
    }
}

qint64 PdfTransfer::statedLength() const
{
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

void PdfTransfer::answerEnded()
{
    if (m_reply->bytesAvailable() > 0)
        take(m_reply->readAll());
    // Judged once what came before the move is in the file too.
    if (copying()) {
        m_endedWhileCopying = true;
        return;
    }
    // Other ranges may still be coming: the file is judged once they have.
    if (m_segments && !m_segments->firstStreamEnded())
        return;
    m_progressLater.stop();
    if (m_received > 0)
        emit progress(received(), statedLength());
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A 404 or 410 says the same of the link: nothing is at its address.
    m_answeredNoPdf = (m_reply->error() == QNetworkReply::NoError &&
                       (status == 200 || status == 203) && !failed() && !looksLikePdf(m_head)) ||
                      status == 404 || status == 410;
    const PdfVerdict whole = verdict();
    if (!whole.reason.isEmpty()) {
        Failure why = whole.failure;
        why.detail = whole.reason;
        fail(why);
    }
    if (!failed() && m_path.isEmpty() && m_endAsked == End::Running) {
        qCDebug(lintavoTrace) << "PDF已全部收到，等待选择保存位置";
        m_answerEnded = true;
        return;
    }
    conclude();
}

void PdfTransfer::conclude()
{
    m_answerEnded = false;
    if (!failed() && !m_file->commit()) {
        Failure why = m_file->failure();
        // Another process's newer download for the path: as a newer one here.
        if (m_file->supersededElsewhere())
            m_endAsked = End::Superseded;
        else
            why.detail = QStringLiteral("could not save the file: ") + why.detail;
        fail(why);
    }
    m_file.reset(); // removes what was not committed
    if (m_endAsked == End::Superseded) {
        qCDebug(lintavoTrace) << "PDF下载已由同一文件的新下载取代" << m_reply->url();
        m_end = End::Superseded;
    } else if (!failed()) {
        m_end = End::Saved;
    } else {
        qCDebug(lintavoTrace) << "PDF下载失败：" << m_failure->detail;
        m_end = m_endAsked == End::Cancelled ? End::Cancelled : End::Failed;
    }
    emit finished();
    deleteLater();
}

bool PdfTransfer::write(const QByteArray &bytes)
{
    m_decoded += bytes.size();
    if (failed())
        return false;
    if (m_head.size() < pdfHeadSize)
        m_head += bytes.left(pdfHeadSize - m_head.size());
    m_tail.append(bytes);
    if (m_segments)
        return m_segments->takeFirst(bytes);
    const qint64 written = m_file->write(bytes);
    m_written += qMax<qint64>(written, 0);
    if (written != bytes.size()) {
        Failure why = m_file->failure();
        why.detail = QStringLiteral("write error: ") + why.detail;
        fail(why);
        return false;
    }
    return true;
}

void PdfTransfer::fail(const Failure &why)
{
    if (!failed()) {
        m_failure = why;
        // Qt's own words may name the address, a password with it.
        m_failure->detail = maskedPasswords(why.detail);
    }
}

PdfVerdict PdfTransfer::verdict() const
{
    PdfAnswer answer;
    if (m_reply->error() != QNetworkReply::NoError) {
        answer.networkError = m_reply->errorString();
        answer.network = networkFailure(*m_reply);
    }
    answer.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.statedLength = statedLength();
    answer.bytesReceived = m_received;
    answer.encoded = m_decoder && !m_decoder->isIdentity();
    answer.encodedStreamEnded = m_decoder && m_decoder->ended();
    answer.decodeError = m_decoder ? m_decoder->error() : QString();
    answer.bytesDecoded = m_decoded;
    answer.bytesWritten = m_written;
    answer.head = m_head;
    answer.tail = m_tail.bytes();
    return m_segments ? m_segments->judge(answer) : judgePdfAnswer(answer);
}

void PdfTransfer::watchForSegments()
{
    // A host read by the engine itself comes in one stream: its ranges'
    // connections would be Qt's, and meet the interim answers again.
    if (qobject_cast<DirectReply *>(m_reply))
        return;
    m_segments = SegmentedFetch::forAnswer(m_reply, m_file.get(),
                                           m_headMs >= 0 ? m_headMs : m_sinceSent.elapsed(), this);
    if (!m_segments)
        return;
    connect(m_segments, &SegmentedFetch::progressed, this, &PdfTransfer::reportProgress);
    connect(m_segments, &SegmentedFetch::ended, this, &PdfTransfer::answerEnded);
}

qint64 PdfTransfer::received() const
{
    // With segments, m_received counts the first connection alone and would leave out what the
    // others brought.
    return m_segments ? m_segments->received() : m_received;
}
