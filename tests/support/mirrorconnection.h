#ifndef LINTAVO_MIRRORCONNECTION_H
#define LINTAVO_MIRRORCONNECTION_H

#include "testmirror.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class QTcpSocket;

// Serves the requests of one client connection one after the other. Owns its socket and deletes
// itself once the socket is closed.
class MirrorConnection : public QObject {
    Q_OBJECT
public:
    using Router = std::function<MirrorRoute(const MirrorRequest &)>;

    MirrorConnection(QTcpSocket *socket, Router router, QObject *parent = nullptr);

    bool isOpen() const;
    // Sending an answer's body now, or pausing within it.
    bool isAnswering() const { return m_phase == Phase::Sending; }
    bool isEncrypted() const;
    void abort();

private:
    enum class Phase { Idle, Sending, Silent, Dropping, Closing, Closed };

    void readRequests();
    bool takeRequest(MirrorRequest *request);
    void respond(const MirrorRequest &request);
    void answer(const MirrorRequest &request);
    QByteArray responseHead() const;
    void sendBody();
    void writeStep();
    void endResponse();
    void dropWhenFlushed();
    void closed();
    qint64 queuedBytes() const;
    qint64 pacedSize(qint64 size);

    QTcpSocket *m_socket;
    Router m_router;
    QTimer m_pause;
    QByteArray m_input;
    MirrorRoute m_route;
    Phase m_phase = Phase::Idle;
    bool m_closeAfter = false;
    int m_chunk = 0;
    qint64 m_offset = 0;
    qint64 m_sent = 0;
    int m_pausedChunk = -1;
    QElapsedTimer m_sendClock; // since the body began, for its pace
};

#endif
