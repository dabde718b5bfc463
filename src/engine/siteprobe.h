#pragma once

#include "logic/failure.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QNetworkReply;

// Asks a site for its home page to see whether it can be reached: the head
// of its answer is enough, the rest is not read. A child of the engine,
// which goes once it has told one or the other.
class SiteProbe : public QObject {
    Q_OBJECT

public:
    // A site that says nothing this long has not answered.
    static constexpr int timeoutSeconds = 10;

    SiteProbe(QNetworkReply *reply, QObject *parent);
    ~SiteProbe() override;

    // No word from it any more.
    void abandon();

signals:
    // The site answered, after `ms` milliseconds.
    void answered(int ms);
    void failed(const Failure &failure);

private:
    void headersCame();
    void replyFinished();
    void end();

    QPointer<QNetworkReply> m_reply;
    QElapsedTimer m_clock;
    bool m_ended = false;
};
