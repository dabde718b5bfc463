#ifndef LINTAVO_TESTPROXY_H
#define LINTAVO_TESTPROXY_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;

// A web proxy on 127.0.0.1 of the kind an office puts between its desks and
// the web: https goes through it by CONNECT, a tunnel to the host asked.
// It tunnels, refuses (403) or asks for a password (407) as told. It only
// ever connects to 127.0.0.1, so a test through it stays on the machine.
class TestProxy : public QObject {
    Q_OBJECT
public:
    enum class Answer { Tunnel, Refuse, NeedPassword };

    explicit TestProxy(QObject *parent = nullptr);
    ~TestProxy() override;

    bool listen();
    quint16 port() const;
    QString address() const; // "127.0.0.1:PORT", as a user types it
    void setAnswer(Answer answer) { m_answer = answer; }

    // The "host:port" each CONNECT asked for, in order.
    QList<QByteArray> connectTargets() const { return m_targets; }
    // The local port of each tunnel's connection to the host asked: what the
    // host sees as a request's client port when it came through the proxy.
    QList<quint16> tunnelPorts() const { return m_tunnelPorts; }

private:
    void accept();

    QTcpServer *m_server;
    QObject *m_connections; // the clients' connections are its children
    Answer m_answer = Answer::Tunnel;
    QList<QByteArray> m_targets;
    QList<quint16> m_tunnelPorts;
};

#endif
