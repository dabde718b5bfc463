#pragma once

#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariant>

// Stands in for every host but 127.0.0.1 while it lives: the process reaches
// any other host only through it, as an HTTP proxy that refuses each CONNECT.
// So a test sees where the program tried to go, and nothing leaves the machine
// (not even a name lookup: the proxy is the one asked to resolve).
class OutsideCatcher {
public:
    OutsideCatcher()
    {
        if (!m_server.listen(QHostAddress::LocalHost))
            qFatal("the outside catcher could not start");
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
        QNetworkProxyFactory::setApplicationProxyFactory(new Factory(m_server.serverPort()));
    }
    ~OutsideCatcher() { QNetworkProxyFactory::setApplicationProxyFactory(nullptr); }
    OutsideCatcher(const OutsideCatcher &) = delete;
    OutsideCatcher &operator=(const OutsideCatcher &) = delete;

    // "host:port" of each CONNECT, in order.
    const QStringList &targets() const { return m_targets; }
    void clear() { m_targets.clear(); }

private:
    class Factory : public QNetworkProxyFactory {
    public:
        explicit Factory(quint16 port) : m_port(port) {}
        QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
        {
            if (query.queryType() == QNetworkProxyQuery::TcpServer ||
                query.peerHostName() == QLatin1String("127.0.0.1"))
                return {QNetworkProxy(QNetworkProxy::NoProxy)};
            return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_port)};
        }

    private:
        quint16 m_port;
    };

    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (socket->property("answered").toBool() || !socket->canReadLine())
                    return;
                socket->setProperty("answered", true);
                const QList<QByteArray> words = socket->readLine().trimmed().split(' ');
                m_targets << QString::fromUtf8(words.value(0) == "CONNECT" ? words.value(1)
                                                                           : words.value(0));
                socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n"
                              "Connection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        }
    }

    QTcpServer m_server;
    QStringList m_targets;
};
