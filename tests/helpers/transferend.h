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
    QString failure; // why's detail, the trace's words; empty when saved
    Failure why;
    QList<qint64> received;
};

// Runs a transfer of `link` to `path` to its end; `meanwhile` is called
// with it once it has started.
inline TransferEnd transferToEnd(DownloadEngine &engine, const QUrl &link, const QString &path,
                                 const std::function<void(PdfTransfer *)> &meanwhile = {})
{
    TransferEnd seen;
    const DownloadEngine::Begun begun = engine.transfer(link, path);
    QPointer<PdfTransfer> pdf = begun.transfer;
    if (!pdf) {
        seen.failure = begun.failure.detail;
        seen.why = begun.failure;
        return seen;
    }
    QObject::connect(pdf, &PdfTransfer::progress,
                     [&](qint64 received, qint64) { seen.received << received; });
    QObject::connect(pdf, &PdfTransfer::finished, [&, t = pdf.data()] {
        seen.end = t->end();
        if (t->end() != PdfTransfer::End::Saved) {
            seen.why = t->failure();
            seen.failure = seen.why.detail;
        }
    });
    if (meanwhile)
        meanwhile(pdf);
    if (!QTest::qWaitFor([&] { return !pdf; }, 60000))
        seen.failure = QStringLiteral("the transfer did not end");
    return seen;
}
