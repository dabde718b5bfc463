/*
 * Performs an HTTPS GET over its own TLS socket and presents it as a QNetworkReply. The
 * constructor connects at once; when the socket is encrypted, sendRequest() writes the request,
 * and readSocket() passes what arrives through the HttpAnswer parser and, where needed, a decoder
 * into m_body, which readData() hands to the reader. A redirect swaps socket and parser and begins
 * again under the same reply. The silence timer, socket errors, abort() and the answer's end all
 * meet in finish(), which acts only while the reply is unfinished.
 */
#include "directreply.h"

#include <QSslSocket>

namespace {
constexpr int defaultPort = 443;

// Qt's own error for an answer's status, so that whoever reads one reads both alike.
QNetworkReply::NetworkError statusError(int status)
{
    switch (status) {
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    }
    // Codes without a case of their own fall back to their class: 502 gives UnknownServerError,
    // 429 UnknownContentError, 206 NoError.
    if (status >= 500)
        return QNetworkReply::UnknownServerError;
    return status >= 400 ? QNetworkReply::UnknownContentError : QNetworkReply::NoError;
}

QNetworkReply::NetworkError socketError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return QNetworkReply::SslHandshakeFailedError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
} // namespace

bool isInterimAnswer(const QNetworkReply &reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // 103 is interim, while 101 is not, as it switches protocols and no further HTTP answer
    // follows. A reply without a status yet reads as 0 and gives false.
    return status >= 100 && status <= 199 && status != 101;
}

DirectReply::DirectReply(const QNetworkRequest &request, int transferTimeoutMs, QObject *parent)
    : QNetworkReply(parent)
{
    // Changed on a copy: the request's own timeout wins, and the given one only fills in where
    // none is set.
    QNetworkRequest asked(request);
    if (asked.transferTimeout() <= 0)
        asked.setTransferTimeout(transferTimeoutMs);
    setRequest(asked);
    setOperation(QNetworkAccessManager::GetOperation);
    setUrl(asked.url());
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_silence.setSingleShot(true);
    m_silence.setInterval(asked.transferTimeout());
    connect(&m_silence, &QTimer::timeout, this,
            [this] { finish(OperationCanceledError, QStringLiteral("Operation canceled")); });
    connectTo(asked.url());
}

DirectReply::~DirectReply()
{
    dropSocket();
}

void DirectReply::connectTo(const QUrl &url)
{
    m_socket = new QSslSocket(this);
    m_socket->setReadBufferSize(readBufferSize());
    connect(m_socket, &QSslSocket::encrypted, this, &DirectReply::sendRequest);
    connect(m_socket, &QIODevice::readyRead, this, &DirectReply::readSocket);
    connect(m_socket, &QAbstractSocket::disconnected, this, &DirectReply::socketClosed);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &DirectReply::socketFailed);
    if (m_silence.interval() > 0)
        m_silence.start();
    m_socket->connectToHostEncrypted(url.host(), quint16(url.port(defaultPort)));
}

void DirectReply::dropSocket()
{
    if (!m_socket)
        return;
    // Cut off first, because abort() can emit disconnected and would call socketClosed() in the
    // middle of the teardown. The deletion is deferred since this often runs inside one of the
    // socket's own signals.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void DirectReply::sendRequest()
{
    const QUrl asked = url();
    QByteArray head =
        "GET " + asked.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    // A URL with a query but no path would give "GET ?x=1"; the slash goes in at index 4, just
    // after "GET ", and makes it "GET /?x=1".
    if (asked.path().isEmpty())
        head.insert(4, '/');
    // A port stated in the URL stays in Host; a user name or password does not.
    head += " HTTP/1.1\r\nHost: " +
            asked.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    const QNetworkRequest &asking = request();
    for (const QByteArray &name : asking.rawHeaderList())
        head += name + ": " + asking.rawHeader(name) + "\r\n";
    // As Qt asks: a compressed page it undoes, a stated encoding left to whoever stated it.
    m_asksCompression = !asking.hasRawHeader("Accept-Encoding");
    if (m_asksCompression)
        head += "Accept-Encoding: gzip, deflate\r\n";
    if (!asking.hasRawHeader("User-Agent"))
        head += "User-Agent: Mozilla/5.0\r\n";
    // Each socket serves one answer, which is why a redirect needs a new connection.
    m_socket->write(head + "Connection: close\r\n\r\n");
}

void DirectReply::readSocket()
{
    if (!m_socket || isFinished())
        return;
    // Bounded as Qt's are: the socket waits while the reader has this much.
    const qint64 room = readBufferSize() > 0 ? readBufferSize() - m_body.size() : qint64(1) << 40;
    if (room <= 0)
        return;
    const QByteArray bytes = m_socket->read(room);
    if (bytes.isEmpty())
        return;
    // Restarted by each arrival, so the timer limits silence and not the length of the whole
    // transfer.
    m_silence.start();
    QByteArray body = m_answer.feed(bytes);
    // Counted before decoding, to be comparable with the stated length, which describes the
    // compressed bytes.
    m_received += body.size();
    if (m_answer.hasHead() && !m_headTaken) {
        // True means that the parser has been replaced or the reply has finished, so nothing from
        // this piece may be used any more; the redirect's own body is dropped here.
        if (followedRedirect())
            return;
        takeHead();
        emit metaDataChanged();
    }
    if (m_decoder && !body.isEmpty()) {
        body = m_decoder->feed(body);
        if (!m_decoder->error().isEmpty()) {
            finish(ProtocolFailure, m_decoder->error());
            return;
        }
    }
    m_body += body;
    if (m_headTaken)
        emit downloadProgress(m_received, m_answer.statedLength());
    if (!body.isEmpty())
        emit readyRead();
    answerEnded();
}

void DirectReply::socketClosed()
{
    if (isFinished())
        return;
    // What came before the close is read first, whatever the reader has.
    while (m_socket && m_socket->bytesAvailable() > 0 && !isFinished()) {
        // Without lifting both limits, a full m_body would leave no room, readSocket() would take
        // nothing and this loop would never end.
        m_socket->setReadBufferSize(0);
        setReadBufferSize(0);
        readSocket();
    }
    if (isFinished())
        return;
    // The parser learns that no more bytes come, and its state then decides whether the answer was
    // whole or broken.
    m_answer.closed();
    answerEnded();
}

void DirectReply::socketFailed(QAbstractSocket::SocketError error)
{
    // A close by the server is expected after "Connection: close", so it is no failure by itself.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        socketClosed();
        return;
    }
    finish(socketError(error), m_socket ? m_socket->errorString() : QString());
}

void DirectReply::takeHead()
{
    m_headTaken = true;
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_answer.status());
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, m_answer.reason());
    const QByteArray coding = m_answer.header("Content-Encoding").trimmed().toLower();
    // Only a compression this reply asked for itself is undone. A caller who set Accept-Encoding
    // gets the body as it was sent, with its headers untouched.
    const bool undone = m_asksCompression && !coding.isEmpty() && coding != "identity" &&
                        ContentDecoder::canDecode(coding);
    if (undone)
        m_decoder = std::make_unique<ContentDecoder>(coding);
    for (const auto &header : m_answer.headers()) {
        // Once undone, the page is no longer what these headers describe.
        if (undone && (header.first.compare("Content-Encoding", Qt::CaseInsensitive) == 0 ||
                       header.first.compare("Content-Length", Qt::CaseInsensitive) == 0))
            continue;
        // A name that occurs several times is set once, from what the parser returns for that
        // name.
        if (!hasRawHeader(header.first))
            setRawHeader(header.first, m_answer.header(header.first));
    }
}

// A redirect goes on at its target, on a new connection, as Qt's policy allows.
bool DirectReply::followedRedirect()
{
    const QByteArray location = m_answer.header("Location");
    if (!isRedirect(m_answer.status()) || location.isEmpty())
        return false;
    // A relative target is resolved against the current URL: from the path /x/y, "z" leads to
    // /x/z.
    const QUrl target = url().resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
    // Raised before it is compared, so a count equal to the maximum still goes on: with 5 allowed,
    // 5 passes and 6 fails.
    if (++m_redirects > request().maximumRedirectsAllowed()) {
        finish(TooManyRedirectsError, QStringLiteral("Too many redirects"));
    } else if (target.scheme() != QLatin1String("https") || target.host().isEmpty()) {
        finish(InsecureRedirectError, QStringLiteral("Insecure redirect"));
    } else {
        emit QNetworkReply::redirected(target);
        dropSocket();
        setUrl(target);
        // The parser and the byte count start afresh for the new answer, while m_redirects is
        // kept, so that a circle of redirects comes to an end.
        m_answer = HttpAnswer();
        m_received = 0;
        connectTo(target);
    }
    return true;
}

void DirectReply::answerEnded()
{
    switch (m_answer.state()) {
    case HttpAnswer::State::Head:
    case HttpAnswer::State::Body:
        return;
    case HttpAnswer::State::Broken:
        // Broken before the head was taken, the answer was not usable HTTP; broken later, it
        // counts as a connection lost during the body.
        finish(m_headTaken ? RemoteHostClosedError : ProtocolFailure, m_answer.error());
        return;
    case HttpAnswer::State::Done:
        break;
    }
    // The HTTP body can be complete while the compressed data in it is cut short; without this
    // check such a page would pass as whole.
    if (m_decoder && !m_decoder->ended()) {
        finish(ProtocolFailure, QStringLiteral("the compressed page ended before its end"));
        return;
    }
    // An error status is reported only now, after the body, so the reader can have the server's
    // error page as well.
    const NetworkError error = statusError(m_answer.status());
    finish(error, error == NoError
                      ? QString()
                      : QStringLiteral("Error transferring %1 - server replied: %2")
                            .arg(url().toString(), QString::fromLatin1(m_answer.reason())));
}

void DirectReply::finish(NetworkError error, const QString &text)
{
    // Several paths can arrive here for one reply, such as abort() after the end; only the first
    // sets the outcome. m_body is left alone, so what has arrived can still be read afterwards.
    if (isFinished())
        return;
    m_silence.stop();
    dropSocket();
    if (error != NoError) {
        setError(error, text);
        emit errorOccurred(error);
    }
    // Set before the signal, so that slots of finished() already see isFinished() as true.
    setFinished(true);
    emit finished();
}

void DirectReply::abort()
{
    finish(OperationCanceledError, QStringLiteral("Operation canceled"));
}

qint64 DirectReply::bytesAvailable() const
{
    // Counts what is ready for the reader, after decoding; bytes still waiting in the socket are
    // not included.
    return m_body.size() + QNetworkReply::bytesAvailable();
}

void DirectReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    if (m_socket)
        m_socket->setReadBufferSize(size);
}

qint64 DirectReply::readData(char *data, qint64 maxSize)
{
    // 0 says that nothing is here yet, -1 that nothing will come.
    if (m_body.isEmpty())
        return isFinished() ? -1 : 0;
    const qint64 taken = qMin<qint64>(maxSize, m_body.size());
    std::copy_n(m_body.constData(), taken, data);
    m_body.remove(0, int(taken));
    // Room again: what waits in the socket comes, once the reader is done.
    if (m_socket && m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &DirectReply::readSocket, Qt::QueuedConnection);
    return taken;
}
