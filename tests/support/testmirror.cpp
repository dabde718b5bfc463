/*
 * Runs a scripted HTTP or HTTPS server on the loopback address and records what clients ask of it.
 * Listening loads an identity and binds a free port; acceptConnections() then gives each socket to
 * a MirrorConnection, whose router calls back into answer() or swallow(). answer() logs the
 * request, copies the route for its path and, with acceptRanges set, has rangeAnswer() reshape
 * that copy. The log also decides which range requests get a fault, so a request must be logged
 * before its range is worked out. Connections are direct children of the mirror, which is how the
 * counts and the destructor find them.
 */
#include "testmirror.h"

#include "mirrorconnection.h"
#include "mirrorserver.h"

#include <QFile>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>

#include <algorithm>

namespace {

// A file that cannot be read gives empty bytes, which make a null certificate or key for the
// caller to test.
QByteArray readCertificateFile(const QString &name)
{
    QFile file(TestMirror::certificateFolder() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("TestMirror: cannot read %s", qPrintable(file.fileName()));
        return {};
    }
    return file.readAll();
}

QString certificateName(TestMirror::Certificate certificate)
{
    switch (certificate) {
    case TestMirror::Certificate::Trusted:
        return QStringLiteral("trusted");
    case TestMirror::Certificate::Untrusted:
        return QStringLiteral("untrusted");
    case TestMirror::Certificate::Expired:
        return QStringLiteral("expired");
    case TestMirror::Certificate::WrongHost:
        return QStringLiteral("wronghost");
    }
    return {};
}

// Also used to search a header list, where name and value must both match.
QPair<QByteArray, QByteArray> header(const QByteArray &name, const QByteArray &value)
{
    return qMakePair(name, value);
}

// The same file as it was at another time: its head and tail as they were,
// every byte between them another.
QByteArray otherVersion(QByteArray body)
{
    // XOR with a nonzero value changes each byte it touches. A body of 3000 bytes changes from
    // 1024 to 1975; one of 2048 or less stays the same.
    for (int i = 1024; i < body.size() - 1024; ++i) {
        body[i] = char(body.at(i) ^ 0x5a);
    }
    return body;
}

// The fallback until setFallback() replaces it, so an unscripted path is answered rather than left
// hanging.
MirrorRoute notFound()
{
    MirrorRoute route = MirrorRoute::body("<html><body><h1>Not Found</h1></body></html>\n", 404);
    route.headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
    return route;
}

} // namespace

// The whole body is one chunk, so pauseMs has no effect unless more are added.
MirrorRoute MirrorRoute::body(const QByteArray &bytes, int status)
{
    MirrorRoute route;
    route.status = status;
    route.chunks = {bytes};
    return route;
}

// The defaults add "Content-Length: 0", so the connection can stay open for the next request.
MirrorRoute MirrorRoute::redirect(const QByteArray &location, int status)
{
    MirrorRoute route;
    route.status = status;
    route.location = location;
    return route;
}

// Counts each chunk once, without HTTP chunk framing and without the repeats of an endless route.
qint64 MirrorRoute::bodySize() const
{
    qint64 size = 0;
    for (const QByteArray &chunk : chunks) {
        size += chunk.size();
    }
    return size;
}

// The first of several equal names wins. An empty result may also mean that the header was there
// without a value.
QByteArray MirrorRequest::header(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return header.second;
        }
    }
    return {};
}

TestMirror::TestMirror(QObject *parent)
    : QObject(parent), m_server(new MirrorServer(this)), m_fallback(notFound())
{
    connect(m_server, &QTcpServer::newConnection, this, &TestMirror::acceptConnections);
}

// The routers use this object's members, which are gone before QObject deletes the children.
// Aborting the connections here stops them from calling back after that.
TestMirror::~TestMirror()
{
    m_server->close();
    const auto connections =
        findChildren<MirrorConnection *>(QString(), Qt::FindDirectChildrenOnly);
    for (MirrorConnection *connection : connections) {
        connection->abort();
    }
}

// Both files are checked before the server is touched, so a failure leaves an earlier listener and
// its identity as they were.
bool TestMirror::listen(Certificate certificate)
{
    const QString name = certificateName(certificate);
    const QSslCertificate cert(readCertificateFile(name + QStringLiteral(".crt")), QSsl::Pem);
    const QSslKey key(readCertificateFile(name + QStringLiteral(".key")), QSsl::Ec, QSsl::Pem);
    if (cert.isNull() || key.isNull()) {
        qWarning("TestMirror: the %s certificate or its key is unusable", qPrintable(name));
        return false;
    }
    m_server->setIdentity(cert, key);
    return startListening(QStringLiteral("https"));
}

// A null identity makes the server hand out plain sockets, also after an earlier listen() with
// TLS.
bool TestMirror::listenPlainHttp()
{
    m_server->setIdentity(QSslCertificate(), QSslKey());
    return startListening(QStringLiteral("http"));
}

// A QTcpServer that is already listening refuses to listen again, hence the close. Port 0 lets the
// system pick a free one, so the port and the base URLs are known only after this and can change
// with each call.
bool TestMirror::startListening(const QString &scheme)
{
    m_server->close();
    m_scheme = scheme;
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 TestMirror::port() const
{
    return m_server->serverPort();
}

// Ends in a slash, while route paths begin with one: baseUrl() + "a.pdf" is looked up as "/a.pdf".
QString TestMirror::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/").arg(m_scheme).arg(port());
}

QString TestMirror::hostBaseUrl() const
{
    return QStringLiteral("%1://localhost:%2/").arg(m_scheme).arg(port());
}

// The path is matched exactly, query included, so "/a?x=1" and "/a" are separate routes. Answers
// already begun keep their own copy.
void TestMirror::setRoute(const QByteArray &path, const MirrorRoute &route)
{
    m_routes.insert(path, route);
}

void TestMirror::setFallback(const MirrorRoute &route)
{
    m_fallback = route;
}

// In order of arrival, with repeats kept and swallowed requests left out.
QList<QByteArray> TestMirror::requestedPaths() const
{
    QList<QByteArray> paths;
    for (const MirrorRequest &request : m_requests) {
        paths.append(request.path);
    }
    return paths;
}

QList<MirrorRequest> TestMirror::requests() const
{
    return m_requests;
}

int TestMirror::encryptedConnections() const
{
    const auto connections =
        findChildren<MirrorConnection *>(QString(), Qt::FindDirectChildrenOnly);
    return int(std::count_if(connections.cbegin(), connections.cend(),
                             [](const MirrorConnection *c) { return c->isEncrypted(); }));
}

// Any non-empty Range header counts, even one that rangeAnswer() cannot use. rangeAnswer() takes
// its fault index from this list.
QList<MirrorRequest> TestMirror::rangeRequests(const QByteArray &path) const
{
    QList<MirrorRequest> ranged;
    for (const MirrorRequest &request : m_requests) {
        if (request.path == path && !request.header("Range").isEmpty()) {
            ranged.append(request);
        }
    }
    return ranged;
}

// A closed connection stays a child until its deferred deletion, so the children have to be
// filtered.
int TestMirror::openConnections() const
{
    const auto connections =
        findChildren<MirrorConnection *>(QString(), Qt::FindDirectChildrenOnly);
    return int(
        std::count_if(connections.cbegin(), connections.cend(),
                      [](const MirrorConnection *connection) { return connection->isOpen(); }));
}

// A connection waiting out answerDelayMs does not count yet, but one paused between two chunks
// does.
int TestMirror::answeringConnections() const
{
    const auto connections =
        findChildren<MirrorConnection *>(QString(), Qt::FindDirectChildrenOnly);
    return int(std::count_if(
        connections.cbegin(), connections.cend(),
        [](const MirrorConnection *connection) { return connection->isAnswering(); }));
}

// Changes the process-wide default, so call it before the client makes its connections. Calling it
// again adds no second copy.
bool TestMirror::trustTestAuthority()
{
    const QSslCertificate authority = testAuthority();
    if (authority.isNull()) {
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (!configuration.caCertificates().contains(authority)) {
        configuration.addCaCertificates({authority});
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    return true;
}

QString TestMirror::certificateFolder()
{
    // A test run as another user is handed a copy it may read.
    return qEnvironmentVariable("LINTAVO_TEST_CERT_DIR", QStringLiteral(LINTAVO_TEST_CERT_DIR));
}

QSslCertificate TestMirror::testAuthority()
{
    return QSslCertificate(readCertificateFile(QStringLiteral("ca.crt")), QSsl::Pem);
}

// One newConnection signal can stand for several waiting sockets, so the queue is emptied.
void TestMirror::acceptConnections()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Silence is decided when the connection is accepted and holds for its lifetime: with a
        // count of 2, the first two connections are silent and the third answers.
        const bool silent = m_silentConnections > 0;
        m_silentConnections -= silent ? 1 : 0;
        new MirrorConnection(
            socket,
            [this, silent](const MirrorRequest &request) {
                return silent ? swallow(request) : answer(request);
            },
            this);
    }
}

// Replaces what is left of an earlier count; connections already accepted keep their behaviour.
void TestMirror::setSilentConnections(int count)
{
    m_silentConnections = count;
}

QList<MirrorRequest> TestMirror::swallowedRequests() const
{
    return m_swallowed;
}

// neverAnswer stops the connection from reading on, so each silent connection logs at most one
// request.
MirrorRoute TestMirror::swallow(const MirrorRequest &request)
{
    m_swallowed.append(request);
    MirrorRoute silence;
    silence.neverAnswer = true;
    return silence;
}

MirrorRoute TestMirror::answer(const MirrorRequest &request)
{
    // Looked up before the append, or the request would find itself and no request would count as
    // the first.
    const bool asked = std::any_of(m_requests.begin(), m_requests.end(),
                                   [&](const MirrorRequest &r) { return r.path == request.path; });
    m_requests.append(request);
    // A directly connected slot runs before the route is looked up, so it can still set the route
    // for this very request.
    emit requestReceived(request.path);
    MirrorRoute route = m_routes.value(request.path, m_fallback);
    if (route.interimOnlyFirst && asked)
        route.interimHead.clear();
    return route.acceptRanges ? rangeAnswer(request, route) : route;
}

// Works on its own copy of the route. A missing or unusable Range gets the whole body, as does a
// failed If-Range; otherwise the answer becomes a 206, bent by the fault in force.
MirrorRoute TestMirror::rangeAnswer(const MirrorRequest &request, MirrorRoute route)
{
    using Fault = MirrorRoute::RangeFault;
    // The ETag takes precedence, so an If-Range with the Last-Modified date fails when the route
    // has both.
    const QByteArray validator = route.etag.isEmpty() ? route.lastModified : route.etag;
    route.headers.append(header("Accept-Ranges", "bytes"));
    if (!route.etag.isEmpty()) {
        route.headers.append(header("ETag", route.etag));
    }
    if (!route.lastModified.isEmpty()) {
        route.headers.append(header("Last-Modified", route.lastModified));
    }
    const QByteArray asked = request.header("Range");
    // Past "bytes=", "100-199" splits into two bounds. A list such as "0-1,5-6" gives three parts
    // and gets the whole body.
    const QList<QByteArray> bounds = asked.mid(6).split('-');
    if (!asked.startsWith("bytes=") || bounds.size() != 2) {
        return route;
    }
    // answer() has already logged this request, so the path's first range request has index 0.
    const int index = rangeRequests(request.path).size() - 1;
    // With rangeFaultFrom 1 and rangeFaultCount 2, the requests with index 1 and 2 are faulty,
    // while 0 and 3 are answered properly.
    const bool faulty =
        route.rangeFault != Fault::None && index >= route.rangeFaultFrom &&
        (route.rangeFaultCount < 0 || index < route.rangeFaultFrom + route.rangeFaultCount);
    const Fault fault = faulty ? route.rangeFault : Fault::None;
    const QByteArray ifRange = request.header("If-Range");
    if (fault == Fault::IgnoresRange || fault == Fault::ChangedVersion ||
        (!ifRange.isEmpty() && ifRange != validator)) {
        // Replaced in place so that a single ETag goes out. Without an ETag this fault looks the
        // same as IgnoresRange.
        if (fault == Fault::ChangedVersion && !route.etag.isEmpty()) {
            route.headers.replace(route.headers.indexOf(header("ETag", route.etag)),
                                  header("ETag", route.etag + "-changed"));
        }
        return route;
    }
    // The chunks are joined because a range may span several of them.
    QByteArray body;
    for (const QByteArray &chunk : route.chunks) {
        body += chunk;
    }
    const qint64 first = bounds.at(0).toLongLong();
    // Clipped to the body: for 1000 bytes, "900-1999" sends 100 bytes labelled 900-999/1000.
    const qint64 last = qMin<qint64>(bounds.at(1).toLongLong(), body.size() - 1);
    // These two faults change the header alone. For 100-199 of 1000 bytes they state 100-199/1001
    // and 101-199/1000, with the right bytes below.
    const qint64 total = body.size() + (fault == Fault::OtherTotal ? 1 : 0);
    const qint64 shownFirst = first + (fault == Fault::WrongContentRange ? 1 : 0);
    qint64 sentFirst = first;
    // The length stays the same, so the bounds worked out above still hold.
    if (fault == Fault::OtherVersion || fault == Fault::ChangedKeepingTag) {
        body = otherVersion(body);
    }
    if (fault == Fault::OtherVersion && !route.etag.isEmpty()) {
        route.headers.replace(route.headers.indexOf(header("ETag", route.etag)),
                              header("ETag", "\"v2\""));
    }
    // The number of bytes stays as asked, but the start moves: 100000 becomes 34464. A range that
    // starts at 0 has nothing earlier and is sent right.
    if (fault == Fault::EarlierBytes && last < body.size() - 1) {
        sentFirst = qMax<qint64>(0, first - 64 * 1024);
    }
    route.status = 206;
    route.chunks = {body.mid(int(sentFirst), int(last - first + 1))};
    route.headers.append(header("Content-Range", "bytes " + QByteArray::number(shownFirst) + '-' +
                                                     QByteArray::number(last) + '/' +
                                                     QByteArray::number(total)));
    if (fault == Fault::Encoded) {
        route.headers.append(header("Content-Encoding", "gzip"));
    }
    // Content-Length still states the full range, so the client can tell that bytes are missing:
    // of 1000, 500 arrive.
    if (fault == Fault::CutShort) {
        route.dropAfterBytes = (last - first + 1) / 2;
    }
    if (fault == Fault::Stalls) {
        // The pause before the second chunk, ten minutes, makes the stall. The connection counts
        // as answering all that time.
        const QByteArray sent = route.chunks.first();
        route.chunks = {sent.left(sent.size() / 2), sent.mid(sent.size() / 2)};
        route.pauseMs = 600000;
    }
    // A rate of 0 stays 0, which means unpaced, so the route needs a rate of its own for this to
    // slow anything.
    if (fault == Fault::Slow) {
        route.bytesPerSecond /= 10;
    }
    if (fault == Fault::Late) {
        route.answerDelayMs = 2000;
    }
    return route;
}
