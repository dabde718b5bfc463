/*
 * Turns each accepted descriptor into a pending connection: a plain socket while no certificate is
 * set, else a QSslSocket whose handshake has begun but may not be finished.
 */
#include "mirrorserver.h"

#include <QSslSocket>

void MirrorServer::setIdentity(const QSslCertificate &certificate, const QSslKey &key)
{
    m_certificate = certificate;
    m_key = key;
}

void MirrorServer::incomingConnection(qintptr descriptor)
{
    if (m_certificate.isNull()) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // The handshake started below needs both certificate and key in place.
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    // The mirror asks no client certificate.
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->startServerEncryption();
    addPendingConnection(socket);
}
