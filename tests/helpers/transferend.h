#pragma once

#include "engine/downloadengine.h"
#include "engine/pdftransfer.h"
#include "logic/failure.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QUrl>

#include <functional>

// What a transfer reported, once it has ended.
struct TransferEnd {
    PdfTransfer::End end = PdfTransfer::End::Running;
    QString failure;
    Failure why;
    QList<qint64> received;
};

// Runs a transfer of `link` to `path` to its end; `meanwhile` is called
// with it once it has started.
inline TransferEnd transferToEnd(DownloadEngine &engine, const QUrl &link, const QString &path,
                                 const std::function<void(PdfTransfer *)> &meanwhile = {})
{
    TransferEnd seen;
    QString error;
    QPointer<PdfTransfer> pdf = engine.transfer(link, path, &error);
    if (!pdf) {
        seen.failure = error;
        return seen;
    }
    QObject::connect(pdf, &PdfTransfer::progress,
                     [&](qint64 received, qint64) { seen.received << received; });
    QObject::connect(pdf, &PdfTransfer::finished, [&, t = pdf.data()] {
        seen.end = t->end();
        seen.failure = t->failure();
        seen.why = t->whyFailed();
    });
    if (meanwhile)
        meanwhile(pdf);
    if (!QTest::qWaitFor([&] { return !pdf; }, 60000))
        seen.failure = QStringLiteral("the transfer did not end");
    return seen;
}
