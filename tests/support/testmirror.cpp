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

MirrorRoute notFound()
{
    MirrorRoute route = MirrorRoute::body("<html><body><h1>Not Found</h1></body></html>\n", 404);
    route.headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
    return route;
}

} // namespace

MirrorRoute MirrorRoute::body(const QByteArray &bytes, int status)
{
    MirrorRoute route;
    route.status = status;
    route.chunks = {bytes};
    return route;
}

MirrorRoute MirrorRoute::redirect(const QByteArray &location, int status)
{
    MirrorRoute route;
    route.status = status;
    route.location = location;
    return route;
}

qint64 MirrorRoute::bodySize() const
{
    qint64 size = 0;
    for (const QByteArray &chunk : chunks) {
        size += chunk.size();
    }
    return size;
}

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

TestMirror::~TestMirror()
{
    m_server->close();
    const auto connections =
        findChildren<MirrorConnection *>(QString(), Qt::FindDirectChildrenOnly);
    for (MirrorConnection *connection : connections) {
        connection->abort();
    }
}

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

bool TestMirror::listenPlainHttp()
{
    m_server->setIdentity(QSslCertificate(), QSslKey());
    return startListening(QStringLiteral("http"));
}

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

QString TestMirror::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/").arg(m_scheme).arg(port());
}

QString TestMirror::hostBaseUrl() const
{
    return QStringLiteral("%1://localhost:%2/").arg(m_scheme).arg(port());
}

void TestMirror::setRoute(const QByteArray &path, const MirrorRoute &route)
{
    m_routes.insert(path, route);
}

void TestMirror::setFallback(const MirrorRoute &route)
{
    m_fallback = route;
}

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

int TestMirror::openConnections() const
{
    const auto connections =
        findChildren<MirrorConnection *>(QString(), Qt::FindDirectChildrenOnly);
    return int(
        std::count_if(connections.cbegin(), connections.cend(),
                      [](const MirrorConnection *connection) { return connection->isOpen(); }));
}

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

void TestMirror::acceptConnections()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        new MirrorConnection(
            socket, [this](const MirrorRequest &request) { return answer(request); }, this);
    }
}

MirrorRoute TestMirror::answer(const MirrorRequest &request)
{
    const bool asked = std::any_of(m_requests.begin(), m_requests.end(),
                                   [&](const MirrorRequest &r) { return r.path == request.path; });
    m_requests.append(request);
    emit requestReceived(request.path);
    MirrorRoute route = m_routes.value(request.path, m_fallback);
    if (route.interimOnlyFirst && asked)
        route.interimHead.clear();
    return route;
}
