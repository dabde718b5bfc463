#ifndef LINTAVO_TESTMIRROR_H
#define LINTAVO_TESTMIRROR_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QString>

class MirrorServer;

using MirrorHeaders = QList<QPair<QByteArray, QByteArray>>;

// One scripted answer. The defaults give "200 OK" with a Content-Length and an empty body.
struct MirrorRoute {
    int status = 200;
    QByteArray reason;              // empty: the usual phrase for status
    MirrorHeaders headers;          // extra headers, sent as given
    QList<QByteArray> chunks;       // the body, written separately in this order
    int pauseMs = 0;                // wait before each chunk after the first
    bool contentLength = true;      // false: the body ends when the mirror closes the connection
    bool chunkedEncoding = false;   // each non-empty element of chunks becomes one HTTP chunk
    qint64 dropAfterBytes = -1;     // abort the connection after this many body bytes
    bool closeWithoutAlert = false; // end (or drop) with a bare TCP close, no TLS close_notify
    qint64 statedLength = -1;       // the Content-Length to send, when not the body's own
    bool endless = false;           // after the chunks, send the last one again, for ever
    bool neverAnswer = false;       // read the request, send nothing, keep the connection open
    int answerDelayMs = 0;          // wait this long after the request before the answer's head
    QByteArray location;            // sent as Location when not empty
    QByteArray interimHead;         // an interim answer sent first, e.g. "103 Early Hints"
    bool interimOnlyFirst = false;  // ... to the first request of the path alone
    qint64 bytesPerSecond = 0;      // each connection sends the body at most this fast; 0: at once

    // Ranges: with acceptRanges the answer says "Accept-Ranges: bytes" and
    // its validators, and "Range: bytes=a-b" is answered 206 with those bytes
    // of the body, unless If-Range names another version.
    enum class RangeFault {
        None,
        IgnoresRange,      // 200 and the whole body
        WrongContentRange, // the bytes asked, Content-Range one byte off
        OtherTotal,        // the bytes asked, another total
        Encoded,           // the bytes asked, said to be gzip
        CutShort,          // the bytes asked, the connection dropped halfway
        ChangedVersion,    // the file changed since: If-Range fails, 200 and the body
        OtherVersion,      // 206 as asked, with another version's bytes and its ETag "v2"
        ChangedKeepingTag, // the same, under the first answer's own ETag
        EarlierBytes,      // 206 as asked, the bytes of 64 KiB earlier, but for one that
                           // reaches the end of the file
        Stalls,            // the bytes asked, nothing more after the first half, the
                           // connection kept open
        Slow,              // the bytes asked, at a tenth of the rate
        Late,              // the bytes asked, the answer's head 2 s after the request
    };
    bool acceptRanges = false;
    QByteArray etag;         // sent as ETag when not empty
    QByteArray lastModified; // sent as Last-Modified when not empty
    RangeFault rangeFault = RangeFault::None;
    int rangeFaultFrom = 0;   // the fault from this range request of the path on, counted from 0
    int rangeFaultCount = -1; // ... for so many of them; -1: for all

    static MirrorRoute body(const QByteArray &bytes, int status = 200);
    static MirrorRoute redirect(const QByteArray &location, int status = 302);
    qint64 bodySize() const;
};
Q_DECLARE_METATYPE(MirrorRoute)
Q_DECLARE_METATYPE(MirrorRoute::RangeFault)

struct MirrorRequest {
    QByteArray method;
    QByteArray path; // as in the request line, query included
    MirrorHeaders headers;
    quint16 clientPort = 0; // tells which connection carried the request

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
};

// An HTTPS (or plain HTTP) server on 127.0.0.1 that answers each path as scripted. It is event
// driven, so it can share the thread of the client under test.
class TestMirror : public QObject {
    Q_OBJECT
public:
    enum class Certificate { Trusted, Untrusted, Expired, WrongHost };
    Q_ENUM(Certificate)

    explicit TestMirror(QObject *parent = nullptr);
    ~TestMirror() override;

    bool listen(Certificate certificate = Certificate::Trusted);
    bool listenPlainHttp();
    quint16 port() const;
    QString baseUrl() const;     // "https://127.0.0.1:PORT/" ("http://" when plain)
    QString hostBaseUrl() const; // the same with "localhost"

    void setRoute(const QByteArray &path, const MirrorRoute &route);
    void setFallback(const MirrorRoute &route);

    // The next `count` connections take their requests and never answer
    // them, as behind a middlebox that dropped them: those requests count
    // among the swallowed ones, not among requests().
    void setSilentConnections(int count);
    QList<MirrorRequest> swallowedRequests() const;

    QList<QByteArray> requestedPaths() const;
    QList<MirrorRequest> requests() const;
    // The requests of a path that asked for a range.
    QList<MirrorRequest> rangeRequests(const QByteArray &path) const;
    int openConnections() const;
    // Those of them sending an answer now: the transfers in flight.
    int answeringConnections() const;
    // Those of them whose TLS handshake is done, ready for a request.
    int encryptedConnections() const;

    // Makes this process trust the mirror's Trusted, Expired and WrongHost certificates.
    static bool trustTestAuthority();
    static QSslCertificate testAuthority();
    // Where the certificates and keys are read from: the build's folder, or
    // the one LINTAVO_TEST_CERT_DIR names.
    static QString certificateFolder();

signals:
    void requestReceived(const QByteArray &path);

private:
    bool startListening(const QString &scheme);
    void acceptConnections();
    MirrorRoute answer(const MirrorRequest &request);
    MirrorRoute swallow(const MirrorRequest &request);
    MirrorRoute rangeAnswer(const MirrorRequest &request, MirrorRoute route);

    MirrorServer *m_server;
    QHash<QByteArray, MirrorRoute> m_routes;
    MirrorRoute m_fallback;
    QList<MirrorRequest> m_requests;
    QList<MirrorRequest> m_swallowed;
    int m_silentConnections = 0;
    QString m_scheme;
};

#endif
