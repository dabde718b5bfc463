/*
 * A loopback HTTP proxy for tests. accept() wraps each client socket in a ProxyConnection, which
 * gathers bytes up to the blank line ending the head, records the CONNECT target, then either
 * refuses or opens a second socket and copies bytes both ways. The connections write into the
 * TestProxy's two lists through pointers, so they have to go before the lists do. Call listen()
 * first: port() and address() depend on the port it gets.
 */
#include "testproxy.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace {
// Checked only while the blank line is missing: more than 16384 bytes without one are answered
// with 431.
constexpr int kMaxHeadBytes = 16 * 1024;

// One client's connection: its CONNECT read and answered, then, for a
// tunnel, every byte passed on both ways until either side closes.
class ProxyConnection : public QObject {
public:
    ProxyConnection(QTcpSocket *client, TestProxy::Answer answer, QList<QByteArray> *targets,
                    QList<quint16> *tunnelPorts, QObject *parent)
        : QObject(parent), m_client(client), m_answer(answer), m_targets(targets),
          m_tunnelPorts(tunnelPorts)
    {
        m_client->setParent(this);
        connect(m_client, &QIODevice::readyRead, this, &ProxyConnection::readClient);
        connect(m_client, &QAbstractSocket::disconnected, this, &ProxyConnection::end);
        // Bytes that came before readyRead was connected raise no new signal, so they are read
        // now.
        readClient();
    }

private:
    void readClient()
    {
        if (m_server) {
            m_server->write(m_client->readAll());
            return;
        }
        m_head += m_client->readAll();
        const int end = m_head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_head.size() > kMaxHeadBytes)
                refuse("431 Request Header Fields Too Large");
            return;
        }
        const QList<QByteArray> line = m_head.left(m_head.indexOf("\r\n")).split(' ');
        // May hold the tunnel's first bytes, read along with the head.
        const QByteArray rest = m_head.mid(end + 4);
        if (line.size() != 3 || line.at(0) != "CONNECT") {
            refuse("405 Method Not Allowed");
            return;
        }
        // Noted before the answer is chosen, so refused targets are listed as well.
        m_targets->append(line.at(1));
        if (m_answer == TestProxy::Answer::Refuse)
            refuse("403 Forbidden");
        else if (m_answer == TestProxy::Answer::NeedPassword)
            refuse("407 Proxy Authentication Required\r\n"
                   "Proxy-Authenticate: Basic realm=\"office\"");
        else
            tunnel(line.at(1), rest);
    }

    void refuse(const QByteArray &statusAndHeaders)
    {
        m_client->write("HTTP/1.1 " + statusAndHeaders +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        m_client->disconnectFromHost();
    }

    void tunnel(const QByteArray &target, const QByteArray &early)
    {
        // The "//" makes QUrl read the target as host and port: localhost:8443 gives port 8443.
        // Without it "localhost" would be taken for a scheme.
        const QUrl where(QStringLiteral("//") + QString::fromLatin1(target));
        // Nowhere but this machine.
        if (where.host() != QLatin1String("127.0.0.1") &&
            where.host() != QLatin1String("localhost")) {
            refuse("403 Forbidden");
            return;
        }
        m_server = new QTcpSocket(this);
        // The 200 waits for the far end, and the local port exists only from here on. early is
        // captured by value, as the parameter is gone by then.
        connect(m_server, &QAbstractSocket::connected, this, [this, early] {
            m_tunnelPorts->append(m_server->localPort());
            m_client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            m_server->write(early);
        });
        connect(m_server, &QIODevice::readyRead, this,
                [this] { m_client->write(m_server->readAll()); });
        connect(m_server, &QAbstractSocket::disconnected, this, &ProxyConnection::end);
        // An error before the far end is connected, such as a refused port, becomes a 502. Once
        // connected, the client has had its 200 and an HTTP answer would land inside the tunnel's
        // bytes.
        connect(m_server, &QAbstractSocket::errorOccurred, this, [this] {
            if (m_server->state() != QAbstractSocket::ConnectedState)
                refuse("502 Bad Gateway");
        });
        m_server->connectToHost(QHostAddress::LocalHost, quint16(where.port()));
    }

    // Either side closed: what the other sent last still goes across, and
    // the connection goes once both sockets have written all they hold (a
    // socket deleted sooner would drop it).
    void end()
    {
        // Runs again for the other socket, perhaps from within disconnectFromHost() below, so the
        // flag is set first and the last bytes are passed on once.
        if (!m_ending) {
            m_ending = true;
            if (m_server) {
                m_client->write(m_server->readAll());
                m_server->write(m_client->readAll());
            }
            m_client->disconnectFromHost();
            if (m_server)
                m_server->disconnectFromHost();
        }
        if (m_client->state() == QAbstractSocket::UnconnectedState &&
            (!m_server || m_server->state() == QAbstractSocket::UnconnectedState))
            deleteLater();
    }

    QTcpSocket *m_client;
    QTcpSocket *m_server = nullptr; // the tunnel's far end, once asked
    // Copied at accept, so setAnswer() counts for later connections only.
    TestProxy::Answer m_answer;
    QList<QByteArray> *m_targets;
    QList<quint16> *m_tunnelPorts;
    QByteArray m_head;
    bool m_ending = false;
};
} // namespace

TestProxy::TestProxy(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_connections(new QObject(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TestProxy::accept);
}

TestProxy::~TestProxy()
{
    // The members die before QObject's destructor deletes the children, so connections left to it
    // could still append to lists already gone.
    m_server->close();
    // Before the list they write to.
    delete m_connections;
}

bool TestProxy::listen()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 TestProxy::port() const
{
    return m_server->serverPort();
}

QString TestProxy::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void TestProxy::accept()
{
    // One signal may stand for several waiting clients, so the queue is emptied until it gives
    // null.
    while (QTcpSocket *client = m_server->nextPendingConnection())
        new ProxyConnection(client, m_answer, &m_targets, &m_tunnelPorts, m_connections);
}
