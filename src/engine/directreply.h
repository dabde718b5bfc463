#pragma once

#include "logic/contentdecoder.h"
#include "logic/httpanswer.h"

#include <QNetworkReply>
#include <QTimer>

#include <memory>

class QSslSocket;

// Qt 5.15 takes an interim answer ("103 Early Hints") for the answer itself,
// and no setting of its reads past one: the answer that follows is lost.
bool isInterimAnswer(const QNetworkReply &reply);

// A GET for a host that sends interim answers, read by the engine itself:
// over a TLS connection of its own, one request on it, the interim answers
// read past. It answers as Qt's replies do (status, headers, errors, the url
// after redirects, which it follows never from https to anything less);
// a page's compression is asked for and undone as Qt would. Silent for the
// transfer timeout, it ends as Qt's do.
class DirectReply : public QNetworkReply {
    Q_OBJECT

public:
    DirectReply(const QNetworkRequest &request, int transferTimeoutMs, QObject *parent);
    ~DirectReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void connectTo(const QUrl &url);
    void dropSocket();
    void sendRequest();
    void readSocket();
    void socketClosed();
    void socketFailed(QAbstractSocket::SocketError error);
    void takeHead();
    bool followedRedirect();
    void answerEnded();
    void finish(NetworkError error, const QString &text);

    QSslSocket *m_socket = nullptr; // a child, for the url asked now
    HttpAnswer m_answer;
    std::unique_ptr<ContentDecoder> m_decoder; // for a page's compression
    bool m_asksCompression = false;
    bool m_headTaken = false;
    QByteArray m_body; // read from the answer, not yet by the reply's reader
    qint64 m_received = 0;
    int m_redirects = 0;
    QTimer m_silence;
};
