#include "lintavo.h"

#include "logic/pdfaddress.h"
#include "logic/pdfcheck.h"
#include "logic/progress.h"
#include "modals.h"
#include "requeststate.h"
#include "trace.h"
#include "usersettings.h"

#include <QDebug>
#include <QFileInfo>
#include <QNetworkReply>
#include <QProgressBar>

namespace {
const QString transferTitle = QStringLiteral("文件下载");
const QString transferSavedText = QStringLiteral("文件下载成功！\n请分享给更多朋友吧！");
const QString transferFailedText = QStringLiteral("文件下载失败！\n请稍后或切换站点重试");

// Why a finished PDF answer is not proven to be the paper; empty when it is.
QString answerFailure(const QNetworkReply &pdf, const PdfTransfer &transfer)
{
    if (!transfer.failure().isEmpty())
        return transfer.failure();
    PdfAnswer answer;
    if (pdf.error() != QNetworkReply::NoError)
        answer.networkError = pdf.errorString();
    answer.status = pdf.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = pdf.header(QNetworkRequest::ContentLengthHeader);
    answer.statedLength = length.isValid() ? length.toLongLong() : -1;
    answer.contentEncoding = pdf.rawHeader("Content-Encoding");
    answer.bytesReceived = transfer.bytesReceived();
    answer.bytesWritten = transfer.bytesWritten();
    answer.head = transfer.head();
    answer.tail = transfer.tail();
    return incompleteBecause(answer);
}

bool samePath(const QString &a, const QString &b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}
} // namespace

void lintavo::startRequest(const QUrl &url)
{
    if (refuseUnfetchable(url)) {
        saveFile.reset();
        return;
    }
    supersedeTransfersTo(saveFile ? saveFile->fileName() : QString());
    // The fragment belongs to the link, not to the request.
    QNetworkReply *pdf = get(url.adjusted(QUrl::RemoveFragment));
    reply = pdf;
    barTransfer = pdf;
    new PdfTransfer(pdf, std::move(saveFile));
    qCDebug(lintavoTrace) << "PDFurl : " << url;
    connect(pdf, SIGNAL(readyRead()), this, SLOT(httpPDFReadyRead()));
    connect(pdf, SIGNAL(finished()), this, SLOT(httpPDFFinished()));
    connect(pdf, SIGNAL(downloadProgress(qint64, qint64)), this,
            SLOT(updateDataReadProgress(qint64, qint64)));
}

void lintavo::supersedeTransfersTo(const QString &path)
{
    // One writer per file, the one chosen last: an older transfer to the same
    // path would otherwise commit over it if it ended later.
    if (!manager || path.isEmpty())
        return;
    const auto replies = manager->findChildren<QNetworkReply *>();
    for (QNetworkReply *r : replies) {
        PdfTransfer *older = PdfTransfer::of(r);
        if (older && r->isRunning() && samePath(older->path(), path)) {
            older->supersede();
            r->abort();
        }
    }
}

void lintavo::httpPDFReadyRead()
{
    auto *pdf = qobject_cast<QNetworkReply *>(sender());
    PdfTransfer *transfer = PdfTransfer::of(pdf);
    if (!transfer)
        return;
    // A write that fell short ends the transfer at once.
    if (!transfer->write(pdf->readAll()))
        pdf->abort();
}

void lintavo::updateDataReadProgress(qint64 bytesRead, qint64 totalBytes)
{
    qCDebug(lintavoTrace) << "totalBytes :" << totalBytes;
    qCDebug(lintavoTrace) << "bytesRead :" << bytesRead;
    const qint64 progress = progressPercent(bytesRead, totalBytes);
    qCDebug(lintavoTrace) << "progress :" << progress;
    qCDebug(lintavoTrace) << "progress :" << progressBar->value();
    // 100 is shown only once the finished answer proved to be the paper.
    if (progress >= 0 && progress <= 100 && drivesProgressBar(sender()))
        progressBar->setValue(int(qMin<qint64>(progress, 99)));
}

void lintavo::httpPDFFinished()
{
    auto *pdf = qobject_cast<QNetworkReply *>(sender());
    PdfTransfer *transfer = PdfTransfer::of(pdf);
    if (!transfer)
        return;
    if (pdf->bytesAvailable() > 0)
        transfer->write(pdf->readAll());
    transfer->fail(answerFailure(*pdf, *transfer));
    const bool saved = transfer->commit();
    transfer->discard();
    const bool ownsBar = drivesProgressBar(pdf);
    if (ownsBar)
        barTransfer = nullptr; // a late report from this reply must not move it again
    pdf->deleteLater();
    if (reply == pdf)
        reply = nullptr;
    if (transfer->superseded()) {
        qCDebug(lintavoTrace) << "PDF下载已由同一文件的新下载取代" << pdf->url();
        return;
    }
    if (saved)
        rememberSaveFolder(QFileInfo(transfer->path()).absolutePath());
    else
        qCDebug(lintavoTrace) << "PDF下载失败：" << transfer->failure();
    if (ownsBar)
        progressBar->setValue(saved ? 100 : 0);
    reportTransferEnd(saved);
}

bool lintavo::refuseUnfetchable(const QUrl &url)
{
    // Only the network is asked for a paper: no file:, data: or other local address.
    if (isFetchablePdfAddress(url))
        return false;
    qCDebug(lintavoTrace) << "PDF下载失败："
                          << "not an https address:" << url;
    showTransferFailure();
    return true;
}

void lintavo::showTransferFailure()
{
    if (!closing)
        execBox(this, QMessageBox::Warning, transferTitle, transferFailedText, QMessageBox::Ok);
}

void lintavo::reportTransferEnd(bool saved)
{
    // After the reply's handler has returned, and without a loop of its own:
    // no modal loop runs inside a network signal or holds a newer attempt's wait.
    QMetaObject::invokeMethod(
        this,
        [this, saved] {
            if (closing)
                return;
            if (saved)
                openBox(this, QMessageBox::Information, transferTitle, transferSavedText,
                        QMessageBox::Yes);
            else
                openBox(this, QMessageBox::Warning, transferTitle, transferFailedText,
                        QMessageBox::Ok);
        },
        Qt::QueuedConnection);
}

bool lintavo::drivesProgressBar(const QObject *replySender) const
{
    // A report from an older transfer must not move the bar of a newer attempt.
    return !replySender || replySender == barTransfer;
}
