/*
 * Whichever comes first, a final status or the reply's end, decides the one signal sent; end()
 * then drops the reply and the probe.
 */
#include "siteprobe.h"

#include "failurecause.h"

#include <QNetworkReply>

SiteProbe::SiteProbe(QNetworkReply *reply, QObject *parent) : QObject(parent), m_reply(reply)
{
    m_clock.start();
    connect(reply, &QNetworkReply::metaDataChanged, this, &SiteProbe::headersCame);
    connect(reply, &QNetworkReply::finished, this, &SiteProbe::replyFinished);
}

SiteProbe::~SiteProbe()
{
    abandon();
}

void SiteProbe::abandon()
{
    // Set ahead of abort(), which makes the reply finish at once: a handler still called then
    // returns without a second signal.
    m_ended = true;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void SiteProbe::headersCame()
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A redirect is followed; its head is not yet the site's answer.
    if (m_ended || status == 0 || (status >= 300 && status < 400))
        return;
    // A 404 fails with its number; a 200 answers with the milliseconds since construction.
    if (status >= 400)
        emit failed({FailureKind::HttpStatus, status});
    else
        emit answered(int(m_clock.elapsed()));
    end();
}

void SiteProbe::replyFinished()
{
    if (m_ended)
        return;
    // No final status was told before this, as when the connection fails.
    if (m_reply->error() != QNetworkReply::NoError) {
        emit failed(networkFailure(*m_reply));
    } else {
        emit answered(int(m_clock.elapsed()));
    }
    end();
}

void SiteProbe::end()
{
    abandon();
    deleteLater();
}
