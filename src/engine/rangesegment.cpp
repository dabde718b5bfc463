/*
 * Asks for one byte range over a network manager of its own and hands out body bytes only once the
 * answer's head has been judged. The constructor sends the request, and the first reply signal
 * with a final head leads to judgeHead(), whose single verdict opens or shuts takeBytes(). A
 * listener hears answered() before any bytesCame() or ended().
 */
#include "rangesegment.h"

#include "logic/segmentplan.h"
#include "networkproxy.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

RangeSegment::RangeSegment(const QNetworkRequest &first, const QNetworkAccessManager &bounds,
                           qint64 readBufferBytes, qint64 from, qint64 to, qint64 total,
                           const QByteArray &validator, QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_from(from), m_to(to),
      m_askedFrom(withOverlap(from, to, total).from), m_askedTo(withOverlap(from, to, total).to),
      m_total(total), m_validator(validator)
{
    m_network->setRedirectPolicy(bounds.redirectPolicy());
    m_network->setTransferTimeout(bounds.transferTimeout());
    useSameProxy(*m_network, bounds);
    QNetworkRequest request = first;
    // Offsets fit the first answer only when the file comes unpacked; a value set by hand also
    // keeps Qt from unpacking the body itself.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setRawHeader("Range", rangeHeader(m_askedFrom, m_askedTo));
    // If the file has changed, the server sends it whole with 200 instead of a part of the new
    // version, and that is refused.
    request.setRawHeader("If-Range", validator);
    m_reply = m_network->get(request);
    m_reply->setParent(this);
    m_reply->setReadBufferSize(readBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &RangeSegment::judgeHead);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        judgeHead();
        if (isProven())
            emit bytesCame();
    });
    // A connection that failed before any head is judged here, as refused, so answered() still
    // precedes ended().
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        judgeHead();
        m_ended = true;
        emit ended();
    });
}

RangeSegment::~RangeSegment()
{
    // abort() emits finished() at once, which would otherwise run the handler above on an object
    // being destroyed.
    m_reply->disconnect(this);
    m_reply->abort();
}

void RangeSegment::judgeHead()
{
    if (m_verdict != Verdict::Waiting)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A redirect is followed by Qt; only the final answer's head is judged.
    if (!status.isValid() && m_reply->isRunning())
        return;
    const int code = status.toInt();
    // A 302 still running waits for the answer it leads to; one that has ended is judged, and
    // refused.
    if (code >= 300 && code < 400 && m_reply->isRunning())
        return;
    const bool asked =
        m_reply->error() == QNetworkReply::NoError &&
        isAskedRange(code, m_reply->rawHeader("Content-Encoding"),
                     m_reply->rawHeader("Content-Range"), m_askedFrom, m_askedTo, m_total) &&
        versionOf(m_reply->rawHeader("ETag"), m_reply->rawHeader("Last-Modified")) == m_validator;
    m_verdict = asked ? Verdict::Proven : Verdict::Refused;
    emit answered();
}

QString RangeSegment::whyRefused() const
{
    if (m_reply->error() != QNetworkReply::NoError)
        return m_reply->errorString();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return QStringLiteral("HTTP %1 %2, version %3")
        .arg(status)
        .arg(QString::fromLatin1(m_reply->rawHeader("Content-Range")),
             QString::fromLatin1(
                 versionOf(m_reply->rawHeader("ETag"), m_reply->rawHeader("Last-Modified"))));
}

QByteArray RangeSegment::takeBytes()
{
    return isProven() ? m_reply->readAll() : QByteArray();
}

// On a segment still waiting this also brings the verdict: answered() is emitted as a refusal,
// then ended().
void RangeSegment::abort()
{
    m_reply->abort();
}
