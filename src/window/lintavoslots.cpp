// The window's slots reached by name through the meta-object, in the order
// lintavo.h declares them, by whoever drives the window that way (automation,
// the slot-table test): their names and order are part of the window's face,
// so they stay though a click no longer goes through most of them. Each does
// by name what it always did; where the work is the engine's, it hands over.
#include "lintavo.h"

#include "downloadattempt.h"
#include "downloadbar.h"
#include "engine/downloadengine.h"
#include "engine/pdftransfer.h"
#include "logic/filedigest.h"
#include "trace.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

void lintavo::getPdfUrl(const QUrl &url)
{
    // A page asked for by name: its link is traced, and no attempt waits for it.
    engine->fetchPage(url);
}

void lintavo::httpRegExp()
{
    // Each page request reads its own reply's chunks (engine/pagerequest.cpp);
    // called by name there is no reply that signalled, so nothing to read.
}

void lintavo::setTimer(int ms)
{
    // Sleeps in a nested event loop on the monotonic clock; every kind of
    // event is delivered meanwhile.
    const QDeadlineTimer deadline(qMax(ms, 0), Qt::PreciseTimer);
    QEventLoop wait;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    // A platform timer may fire a tick early (seen under Wine): the wait then
    // goes on for what is left of it.
    connect(&timer, &QTimer::timeout, &wait, [&] {
        if (deadline.hasExpired())
            wait.quit();
        else
            timer.start(int(qMax<qint64>(deadline.remainingTime(), 1)));
    });
    timer.start(qMax(ms, 0));
    wait.exec();
}

void lintavo::textCapture()
{
    contactLabel->setText(doiEdit->text());
}

void lintavo::startRequest(const QUrl &url)
{
    // A click's attempt hands its transfer the path the user chose; by name
    // there is none, and the engine refuses it as a path it cannot write.
    const DownloadEngine::Begun begun = engine->transfer(url, QString());
    if (!begun.transfer)
        qCDebug(lintavoTrace) << "file open error" << begun.failure.detail;
}

void lintavo::httpFinished()
{
    // Each page request ends itself when its reply finishes; by name there is
    // no reply that finished.
}

void lintavo::httpPDFFinished()
{
    // Each transfer ends itself when its reply finishes, and its attempt shows
    // the end; by name there is no reply that finished.
}

void lintavo::httpReadyRead()
{
    if (engine->isFetchingPage())
        qCDebug(lintavoTrace) << "webpage is ready";
}

void lintavo::httpPDFReadyRead()
{
    // Each transfer writes its own reply's chunks (engine/pdftransfer.cpp); by
    // name there is no reply that signalled.
}

QString lintavo::checkDowloadStatus(const QString &path)
{
    const QString digest = QString::fromLatin1(md5OfFile(path).toHex());
    qCDebug(lintavoTrace) << "文件MD5: " << digest;
    return digest;
}

void lintavo::updateDataReadProgress(qint64 bytesRead, qint64 totalBytes)
{
    showTransferProgress(progressBar, true, bytesRead, totalBytes);
}
