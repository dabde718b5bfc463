/*
 * Reads HTTP requests from one client socket and writes back the answers a router scripts for
 * them, driven by socket signals and one timer. readRequests() takes a request while the phase is
 * Idle, respond() stores its route in m_route, and answer() writes the head and resets the body
 * position. sendBody() then repeats writeStep() until the queue is full, a pause runs or the phase
 * changes, and later signals resume it where it stopped. endResponse() goes back to Idle or starts
 * closing. m_phase is what keeps late signals and timers from acting in the wrong state.
 */
#include "mirrorconnection.h"

#include <QHash>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {

// Large bodies go out in pieces, and no more is queued while this much waits to be sent.
constexpr qint64 kPieceBytes = 256 * 1024;
constexpr qint64 kMaxQueuedBytes = 1024 * 1024;
// How much input may gather without a complete head before the connection is aborted.
constexpr int kMaxHeadBytes = 64 * 1024;
// Granted before any time has passed: at 1000 bytes/s, 16384 bytes may go at once and 18384 within
// two seconds.
constexpr qint64 kPaceBurstBytes = 16 * 1024;

// A status missing from the table still needs a phrase, so 418 is sent as "418 Status".
QByteArray standardReason(int status)
{
    static const QHash<int, QByteArray> reasons = {
        {200, "OK"},
        {206, "Partial Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {410, "Gone"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
    };
    return reasons.value(status, "Status");
}

} // namespace

MirrorConnection::MirrorConnection(QTcpSocket *socket, Router router, QObject *parent)
    : QObject(parent), m_socket(socket), m_router(std::move(router))
{
    // The socket becomes a child, so the deleteLater() in closed() frees both.
    m_socket->setParent(this);
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &MirrorConnection::sendBody);
    connect(m_socket, &QIODevice::readyRead, this, &MirrorConnection::readRequests);
    // Queued, because a flush may report progress from inside sendBody().
    connect(m_socket, &QIODevice::bytesWritten, this, &MirrorConnection::sendBody,
            Qt::QueuedConnection);
    // queuedBytes() also counts encrypted bytes, so a body that stopped at the limit, or a drop
    // waiting for an empty queue, must wake when those leave too.
    if (auto *tls = qobject_cast<QSslSocket *>(m_socket)) {
        connect(tls, &QSslSocket::encryptedBytesWritten, this, &MirrorConnection::sendBody,
                Qt::QueuedConnection);
    }
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &MirrorConnection::abort);
    connect(m_socket, &QAbstractSocket::disconnected, this, &MirrorConnection::closed);
    // Bytes that came before readyRead was connected may not be announced again.
    readRequests();
}

bool MirrorConnection::isEncrypted() const
{
    const auto *tls = qobject_cast<const QSslSocket *>(m_socket);
    return isOpen() && tls && tls->isEncrypted();
}

// A closed connection lives on until its deferred deletion, so the phase is asked before the
// socket.
bool MirrorConnection::isOpen() const
{
    return m_phase != Phase::Closed && m_socket->state() != QAbstractSocket::UnconnectedState;
}

// The socket may emit disconnected from inside its abort() and so run closed() already; the second
// call covers a socket that emits nothing.
void MirrorConnection::abort()
{
    m_socket->abort();
    closed();
}

// Input is collected in every phase, but a request is taken in Idle alone. A pipelined one waits
// in m_input until the current answer has ended.
void MirrorConnection::readRequests()
{
    m_input += m_socket->readAll();
    MirrorRequest request;
    while (m_phase == Phase::Idle && takeRequest(&request)) {
        respond(request);
        // takeRequest() appends headers, so a reused request would carry over those of the one
        // before.
        request = MirrorRequest();
    }
    // Still Idle after the loop means that m_input holds no complete head.
    if (m_phase == Phase::Idle && m_input.size() > kMaxHeadBytes) {
        abort();
    }
}

// Returns false and leaves m_input untouched until the blank line that ends the head has arrived.
bool MirrorConnection::takeRequest(MirrorRequest *request)
{
    const int end = m_input.indexOf("\r\n\r\n");
    if (end < 0) {
        return false;
    }
    // Splitting at the line feed leaves a carriage return on the lines, which trimmed() takes off.
    const QList<QByteArray> lines = m_input.left(end).split('\n');
    m_input.remove(0, end + 4);
    const QList<QByteArray> words = lines.first().trimmed().split(' ');
    request->clientPort = m_socket->peerPort();
    request->method = words.value(0);
    request->path = words.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        // Skips lines with no colon or no name. The first colon splits, so "Host: localhost:80"
        // keeps "localhost:80" as its value.
        if (colon > 0) {
            request->headers.append(
                {lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
        }
    }
    return true;
}

void MirrorConnection::respond(const MirrorRequest &request)
{
    m_route = m_router(request);
    // No timer is set here, so the phase stays Silent until the connection closes, and later
    // requests stay unread.
    if (m_route.neverAnswer) {
        m_phase = Phase::Silent;
        return;
    }
    if (m_route.answerDelayMs > 0) {
        m_phase = Phase::Silent;
        // The request is copied because the caller's object is gone by then. The phase check
        // covers a connection closed during the wait but not yet deleted.
        QTimer::singleShot(m_route.answerDelayMs, this, [this, request] {
            if (m_phase == Phase::Silent)
                answer(request);
        });
        return;
    }
    answer(request);
}

// m_closeAfter must be settled before responseHead(), which announces the close to the client.
void MirrorConnection::answer(const MirrorRequest &request)
{
    // A wrong length leaves the client nothing to go by but the close.
    m_closeAfter = request.header("Connection").toLower() == "close" ||
                   (!m_route.contentLength && !m_route.chunkedEncoding) ||
                   m_route.statedLength >= 0 || m_route.closeWithoutAlert;
    m_chunk = 0;
    m_offset = 0;
    m_sent = 0;
    m_pausedChunk = -1;
    m_sendClock.start();
    if (!m_route.interimHead.isEmpty())
        m_socket->write("HTTP/1.1 " + m_route.interimHead + "\r\n\r\n");
    m_socket->write(responseHead());
    // HEAD gets the head a GET would, its Content-Length included, but no body. sendBody() is not
    // called here, so the flush is done by hand.
    if (request.method == "HEAD") {
        endResponse();
        m_socket->flush();
        return;
    }
    m_phase = Phase::Sending;
    sendBody();
}

QByteArray MirrorConnection::responseHead() const
{
    const QByteArray reason =
        m_route.reason.isEmpty() ? standardReason(m_route.status) : m_route.reason;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_route.status) + ' ' + reason + "\r\n";
    if (!m_route.location.isEmpty()) {
        head += "Location: " + m_route.location + "\r\n";
    }
    for (const auto &header : m_route.headers) {
        head += header.first + ": " + header.second + "\r\n";
    }
    // Chunked encoding wins over contentLength, which is true by default, so the two headers are
    // not sent together.
    if (m_route.chunkedEncoding) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (m_route.contentLength) {
        const qint64 length = m_route.statedLength >= 0 ? m_route.statedLength : m_route.bodySize();
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    if (m_closeAfter) {
        head += "Connection: close\r\n";
    }
    return head + "\r\n";
}

void MirrorConnection::sendBody()
{
    if (m_phase == Phase::Dropping) {
        dropWhenFlushed();
        return;
    }
    while (m_phase == Phase::Sending && !m_pause.isActive() && queuedBytes() < kMaxQueuedBytes) {
        writeStep();
    }
    m_socket->flush();
    // writeStep() may have just switched to Dropping, and an empty queue may bring no further
    // signal to finish it.
    if (m_phase == Phase::Dropping) {
        dropWhenFlushed();
    }
}

// One step changes the phase, starts a pause or writes at most one piece, so the caller can check
// its limits in between.
void MirrorConnection::writeStep()
{
    // Tested first, so 0 drops right after the head. m_sent counts body bytes without chunk
    // framing.
    if (m_route.dropAfterBytes >= 0 && m_sent >= m_route.dropAfterBytes) {
        m_phase = Phase::Dropping;
        return;
    }
    // Steps back to the last chunk and forgets its pause, so pauseMs applies again before the
    // repeat. An empty chunk list has nothing to repeat and ends normally.
    if (m_chunk == m_route.chunks.size() && m_route.endless && m_chunk > 0) {
        --m_chunk;
        m_pausedChunk = -1;
    }
    if (m_chunk == m_route.chunks.size()) {
        if (m_route.chunkedEncoding) {
            m_socket->write("0\r\n\r\n");
        }
        endResponse();
        return;
    }
    if (pacedSize(1) == 0) { // before a chunk's frame, which must go once
        return;
    }
    const QByteArray &chunk = m_route.chunks.at(m_chunk);
    // An empty HTTP chunk would end the body, so empty pieces only cost their pause.
    const bool framed = m_route.chunkedEncoding && !chunk.isEmpty();
    if (m_offset == 0) {
        // A chunk comes through here twice: first to start its pause, then, with m_pausedChunk
        // matching, to be sent.
        if (m_chunk > 0 && m_route.pauseMs > 0 && m_pausedChunk != m_chunk) {
            m_pausedChunk = m_chunk;
            m_pause.start(m_route.pauseMs);
            return;
        }
        if (framed) {
            // The frame gives the whole chunk's size in hex, though the data may follow in pieces:
            // 300000 bytes are announced as 493e0 and can go as 262144 and then 37856.
            m_socket->write(QByteArray::number(chunk.size(), 16) + "\r\n");
        }
    }
    qint64 size = std::min({chunk.size() - m_offset, kPieceBytes, kMaxQueuedBytes - queuedBytes()});
    if (m_route.dropAfterBytes >= 0) {
        // Trims the last piece so that m_sent lands exactly on the drop point.
        size = qMin(size, m_route.dropAfterBytes - m_sent);
    }
    size = pacedSize(size);
    m_socket->write(chunk.constData() + m_offset, size);
    m_offset += size;
    m_sent += size;
    if (m_offset == chunk.size()) {
        if (framed) {
            m_socket->write("\r\n");
        }
        ++m_chunk;
        m_offset = 0;
    }
}

void MirrorConnection::endResponse()
{
    // Comes before the m_closeAfter test, which this flag also sets, because an ordinary
    // disconnect would send the close_notify.
    if (m_route.closeWithoutAlert) {
        m_phase = Phase::Dropping;
        return;
    }
    if (m_closeAfter) {
        m_phase = Phase::Closing;
        // Unlike abort(), this lets queued bytes go out first; closed() follows from the
        // disconnected signal.
        m_socket->disconnectFromHost();
        return;
    }
    m_phase = Phase::Idle;
    // A request already in m_input may get no new readyRead. Going through the event loop avoids
    // starting it from inside the current sendBody() or readRequests().
    QTimer::singleShot(0, this, &MirrorConnection::readRequests);
}

void MirrorConnection::dropWhenFlushed()
{
    // abort() discards what is still queued, and the client must get every byte before the drop.
    if (queuedBytes() != 0) {
        return;
    }
    if (m_route.closeWithoutAlert) {
        // A FIN as if the TLS layer had been cut away: no close_notify before it.
#ifdef Q_OS_WIN
        ::shutdown(SOCKET(m_socket->socketDescriptor()), SD_SEND);
#else
        ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
#endif
        // Just the sending side is shut, so the client's own close normally ends the connection;
        // the timer does if none comes. Leaving Dropping keeps this from running twice.
        m_phase = Phase::Closing;
        QTimer::singleShot(5000, this, &MirrorConnection::abort);
        return;
    }
    abort();
}

// Errors, disconnects and abort() can all lead here for one close, so the phase lets the work
// happen once. Deletion is deferred because socket signals or sendBody() may still be on the
// stack.
void MirrorConnection::closed()
{
    if (m_phase == Phase::Closed) {
        return;
    }
    m_phase = Phase::Closed;
    m_pause.stop();
    deleteLater();
}

// Returns how much of size may go now, or 0 after starting m_pause, which stops the loop in
// sendBody(). At 10000 bytes/s and 500 ms, 16384 + 5000 = 21384 bytes are allowed in all; with
// 20000 sent, 1384 more may go.
qint64 MirrorConnection::pacedSize(qint64 size)
{
    // A cap per connection, as a server's rate limit: what the elapsed time
    // allows, and a wait for the rest.
    if (m_route.bytesPerSecond <= 0) {
        return size;
    }
    const qint64 allowed =
        kPaceBurstBytes + m_sendClock.elapsed() * m_route.bytesPerSecond / 1000 - m_sent;
    if (allowed > 0) {
        return qMin(size, allowed);
    }
    m_pause.start(int(qMax<qint64>(1, -allowed * 1000 / m_route.bytesPerSecond + 1)));
    return 0;
}

// Under TLS, bytes wait first as plain text and then encrypted. Both count, or a drop could
// discard the second part.
qint64 MirrorConnection::queuedBytes() const
{
    const auto *tls = qobject_cast<const QSslSocket *>(m_socket);
    return m_socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}
