#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// One range of a PDF asked on a connection of its own: "Range: bytes=a-b"
// with If-Range, through a network manager of its own, so that in Qt 5.15
// it has a network thread of its own too. It is asked rangeOverlap wider
// at both ends (logic/segmentplan.h), and proves itself when its answer is
// exactly the range asked and names the same version of the file.
class RangeSegment : public QObject {
    Q_OBJECT

public:
    // Asks at once for from..to-1 of a file of `total` bytes, as `first`
    // (the request of the whole file) asked and with its manager's bounds and proxy.
    RangeSegment(const QNetworkRequest &first, const QNetworkAccessManager &bounds,
                 qint64 readBufferBytes, qint64 from, qint64 to, qint64 total,
                 const QByteArray &validator, QObject *parent);
    ~RangeSegment() override;

    qint64 from() const { return m_from; }
    qint64 to() const { return m_to; }
    // What was asked, the overlap with the neighbours included.
    qint64 askedFrom() const { return m_askedFrom; }
    qint64 askedTo() const { return m_askedTo; }
    // Its answer has come and is the range asked.
    bool isProven() const { return m_verdict == Verdict::Proven; }
    // Its answer has come and is something else.
    bool isRefused() const { return m_verdict == Verdict::Refused; }
    bool hasEnded() const { return m_ended; }
    // Why it was refused, in the network's words.
    QString whyRefused() const;
    // The body bytes that have come since the last call.
    QByteArray takeBytes();
    // The reply, once it has ended: its error for the user.
    const QNetworkReply &reply() const { return *m_reply; }
    // Ends it; ended() follows at once.
    void abort();

signals:
    // The answer's head came: isProven() or isRefused() says how.
    void answered();
    void bytesCame();
    void ended();

private:
    enum class Verdict { Waiting, Proven, Refused };
    void judgeHead();

    QNetworkAccessManager *m_network; // a child of the segment
    QNetworkReply *m_reply;           // a child of the segment
    qint64 m_from;
    qint64 m_to;
    qint64 m_askedFrom;
    qint64 m_askedTo;
    qint64 m_total;
    QByteArray m_validator;
    Verdict m_verdict = Verdict::Waiting;
    bool m_ended = false;
};
