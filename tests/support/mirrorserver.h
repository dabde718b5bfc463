#ifndef LINTAVO_MIRRORSERVER_H
#define LINTAVO_MIRRORSERVER_H

#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

// Hands out QSslSockets already negotiating TLS, or plain sockets when it has no identity.
class MirrorServer : public QTcpServer {
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;

    void setIdentity(const QSslCertificate &certificate, const QSslKey &key);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};

#endif
