#include "pagerequest.h"

#include "directreply.h"
#include "failurecause.h"
#include "logic/filename.h"
#include "logic/pagefailure.h"
#include "logic/pdfaddress.h"
#include "logic/tracedvalue.h"
#include "trace.h"

#include <QDebug>
#include <QNetworkReply>

#include <utility>

namespace {
// Once the link is found, the page is read on this much longer for later
// elements, in case the first one's address proves to be no PDF.
constexpr int maxLaterLinks = 2;
constexpr qint64 maxBytesAfterLink = 256 * 1024;
constexpr int maxTimeAfterLinkMs = 1000;

PageOutcome outcomeOf(const QNetworkReply &page, const LinkScanner &scan)
{
    const bool error = page.error() != QNetworkReply::NoError;
    return {error, page.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            scan.abandoned(), error ? networkFailure(page) : Failure{}};
}
} // namespace

PageRequest::PageRequest(Ask ask, Ask askAgain, QObject *parent)
    : QObject(parent), m_reply(ask()), m_ask(std::move(ask)), m_askAgain(std::move(askAgain))
{
    m_lookingFurther.setSingleShot(true);
    connect(&m_lookingFurther, &QTimer::timeout, this, &PageRequest::stopLooking);
    m_silence.setSingleShot(true);
    connect(&m_silence, &QTimer::timeout, this, &PageRequest::askAgain);
    follow(m_reply);
    if (m_askAgain)
        m_silence.start(silentConnectionMs);
}

PageRequest::~PageRequest()
{
    // The replies go with the request; their end must not reach a half-destroyed one.
    m_reply->disconnect(this);
    if (m_again)
        m_again->disconnect(this);
}

bool PageRequest::isRunning() const
{
    return m_reply->isRunning() || (m_again && m_again->isRunning());
}

void PageRequest::abandon()
{
    release();
}

void PageRequest::follow(QNetworkReply *reply)
{
    reply->setParent(this);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { answeredBy(reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (answeredBy(reply))
            readChunk();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 got, qint64 all) {
        if (m_answered && reply == m_reply)
            emit progress(got, all);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (!m_answered && m_again && reply->error() != QNetworkReply::NoError)
            endedSilent(reply);
        else if (answeredBy(reply))
            pageEnded();
    });
}

// The first reply to bring anything is the page's; the other one goes.
bool PageRequest::answeredBy(QNetworkReply *reply)
{
    if (!m_answered) {
        m_answered = true;
        m_silence.stop();
        QNetworkReply *other = reply == m_reply ? m_again : m_reply;
        m_reply = reply;
        m_again = nullptr;
        if (other)
            drop(other);
    }
    if (reply != m_reply)
        return false;
    if (isInterimAnswer(*reply) && !m_askedPastInterim) {
        m_askedPastInterim = true;
        qCDebug(lintavoTrace) << "页面请求收到临时答复，再问一次：" << traced(reply->url());
        drop(reply);
        m_answered = false;
        m_reply = m_ask();
        follow(m_reply);
        return false;
    }
    return true;
}

void PageRequest::drop(QNetworkReply *reply)
{
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

// One of the two connections failed before either answered: the other may yet.
void PageRequest::endedSilent(QNetworkReply *reply)
{
    if (reply == m_reply)
        m_reply = m_again;
    m_again = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
}

void PageRequest::askAgain()
{
    if (m_answered || m_state == State::Done || !m_reply->isRunning())
        return;
    qCDebug(lintavoTrace) << "页面请求未见回应，改用新连接再问一次：" << traced(m_reply->url());
    m_again = m_askAgain();
    follow(m_again);
}

void PageRequest::readChunk()
{
    if (m_state == State::Done)
        return;
    qCDebug(lintavoTrace) << "-----------";
    const QByteArray chunk = m_reply->readAll();
    qCDebug(lintavoTrace) << "-----从webpage中提取的qstring：-------" << traced(chunk);
    m_scan.feed(chunk);
    qCDebug(lintavoTrace) << traced(m_scan.element());
    qCDebug(lintavoTrace) << "pdf下载link：" << traced(m_scan.address());
    m_bytesAfterLink += m_state != State::Scanning ? chunk.size() : 0;
    takeLinks();
    if (m_state == State::Scanning && m_scan.abandoned())
        m_reply->abort(); // past the size limit: a page without the element
    else if (m_state != State::Scanning && m_bytesAfterLink > maxBytesAfterLink)
        stopLooking();
}

void PageRequest::pageEnded()
{
    if (m_state != State::Done) {
        if (m_reply->bytesAvailable() > 0)
            m_scan.feed(m_reply->readAll());
        m_scan.finish();
        takeLinks();
        if (m_state == State::Holding)
            giveHeld(0);
        if (m_state == State::Scanning) {
            Failure failure = pageFailure(outcomeOf(*m_reply, m_scan));
            failure.detail = maskedPasswords(failure.detail);
            emit failed(failure);
        }
        m_state = State::Done;
    }
    deleteLater();
}

void PageRequest::takeLinks()
{
    while (m_scan.found() && m_state != State::Done) {
        // Relative to where the page was in the end, as for a browser.
        const QString link =
            pdfAddress(m_reply->url(), m_scan.address()).toString(QUrl::FullyEncoded);
        m_scan.findNext();
        if (m_state == State::Scanning) {
            m_state = State::Holding;
            // A page left running holds a connection: it goes on only a while.
            m_lookingFurther.start(maxTimeAfterLinkMs);
        }
        if (m_state != State::Holding) {
            laterLink(link);
        } else {
            m_held << link;
            if (namesPdf(QUrl(link, QUrl::TolerantMode)))
                giveHeld(m_held.size() - 1);
            else if (m_held.size() > maxLaterLinks)
                giveHeld(0);
        }
    }
}

// The page's link, `first` of those held back, and the others after it.
void PageRequest::giveHeld(int first)
{
    const QStringList held = std::exchange(m_held, {});
    m_state = State::LookingFurther;
    const QString &link = held.at(first);
    emit linkFound(link, suggestedFileName(QUrl(link, QUrl::TolerantMode)));
    for (int i = 0; i < held.size(); ++i)
        if (i != first)
            laterLink(held.at(i));
}

void PageRequest::laterLink(const QString &link)
{
    if (m_state != State::LookingFurther)
        return;
    emit laterLinkFound(link);
    if (++m_laterLinks == maxLaterLinks)
        release();
}

void PageRequest::stopLooking()
{
    if (m_state == State::Holding)
        giveHeld(0);
    release();
}

void PageRequest::release()
{
    m_state = State::Done;
    m_lookingFurther.stop();
    m_silence.stop();
    if (m_again && m_again->isRunning())
        m_again->abort();
    if (m_reply->isRunning())
        m_reply->abort();
}
