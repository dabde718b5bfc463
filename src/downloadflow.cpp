#include "downloadflow.h"

#include "lintavo.h"
#include "logic/doi.h"
#include "logic/filename.h"
#include "trace.h"

#include <QDebug>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <utility>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
constexpr int waitStepMs = 100;
constexpr int maxWaitSteps = 200;

QString lastPdfLink; // the link accepted most recently; only traced

// The temporary file's name is shortened to fit, so a name the folder cannot
// take would only fail at the commit, after the whole download.
bool nameFits(const QString &path)
{
#ifdef Q_OS_UNIX
    const QFileInfo info(path);
    const long most = ::pathconf(QFile::encodeName(info.absolutePath()).constData(), _PC_NAME_MAX);
    return most < 0 || QFile::encodeName(info.fileName()).size() <= most;
#else
    Q_UNUSED(path);
    return true;
#endif
}

std::unique_ptr<QSaveFile> openForWriting(const QString &path, QString &error)
{
    if (!nameFits(path)) {
        error = QStringLiteral("the file name is too long for its folder");
        return nullptr;
    }
    // A temporary file until the transfer commits it, so that a failed
    // download never replaces what was at the path. Writing straight to the
    // path, where no temporary file can be made, is only for a new file: it
    // would empty one the user already has before the first byte arrives.
    auto file = std::make_unique<QSaveFile>(path);
    file->setDirectWriteFallback(!QFileInfo::exists(path));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error = file->errorString();
        return nullptr;
    }
    return file;
}
} // namespace

void lintavo::setTimer(int ms)
{
    // Sleeps in a nested event loop on the monotonic clock; every kind of
    // event is delivered meanwhile, and the attempt's page can end it early.
    QEventLoop wait;
    QTimer::singleShot(qMax(ms, 0), Qt::PreciseTimer, &wait, &QEventLoop::quit);
    QEventLoop *outer = std::exchange(runningWait, &wait);
    wait.exec();
    runningWait = outer;
}

void lintavo::endAttemptWait()
{
    if (runningWait)
        runningWait->quit();
}

void downloadClicked::operator()() const
{
    lintavo &w = *window;
    w.setButtonsEnabled(false);
    w.progressBar->setValue(0);
    w.barTransfer = nullptr;
    run(w);
    w.setButtonsEnabled(true);
}

void downloadClicked::run(lintavo &w) const
{
    qCDebug(lintavoTrace) << "webSite: " << w.webSite;
    w.doi = w.doiEdit->text();
    if (!checkDoi(w))
        return;
    qCDebug(lintavoTrace) << "input Doi ID :" << w.doi;
    w.pageUrl = articlePageUrl(w.webSite, w.doi);
    qCDebug(lintavoTrace) << "初始Doi提交返回页面url" << w.pageUrl;
    const QString link = awaitLink(w);
    if (w.closing)
        return;
    if (link.isEmpty()) {
        QMessageBox::information(&w, QStringLiteral("下载失败"),
                                 QStringLiteral("网站不稳定\n请稍后或切换站点重试"),
                                 QMessageBox::Yes);
        return;
    }
    saveAndTransfer(w, link);
}

bool downloadClicked::checkDoi(lintavo &w) const
{
    if (w.doi.isEmpty()) {
        QMessageBox::critical(&w, QStringLiteral("critical"),
                              QStringLiteral("Doi输入为空，请重新输入"), QMessageBox::Ok);
        return false;
    }
    if (!isWellFormedDoi(w.doi, doiPattern)) {
        QMessageBox::information(&w, QStringLiteral("Doi格式输入错误"),
                                 QStringLiteral("请按下列格式重新输入:\n 10.1038/ng.3596"),
                                 QMessageBox::Ok);
        qCDebug(lintavoTrace) << "Doi输入格式错误,请重新输入";
        return false;
    }
    return true;
}

QString downloadClicked::awaitLink(lintavo &w) const
{
    DownloadAttempt attempt;
    w.attempt = &attempt;
    w.getPdfUrl(w.pageUrl);
    attempt.page = w.reply;
    for (int i = 0; i < maxWaitSteps && !w.closing; ++i) {
        if (!attempt.settled())
            w.setTimer(waitStepMs);
        if (w.closing)
            break;
        qCDebug(lintavoTrace) << "重复次数： " << i;
        if (attempt.settled())
            break;
    }
    w.attempt = nullptr;
    // The page is done with once it gave its link, or nothing in time: a
    // page left running holds a connection and goes on being read.
    if (attempt.page && attempt.page->isRunning())
        attempt.page->abort();
    return attempt.link;
}

void downloadClicked::saveAndTransfer(lintavo &w, const QString &link) const
{
    qCDebug(lintavoTrace) << "上一次pdflink为" << lastPdfLink;
    lastPdfLink = link;
    w.pdfLink = link;
    qCDebug(lintavoTrace) << "新pdflink已经获取" << w.pdfLink;
    qCDebug(lintavoTrace) << "***************************************";
    qCDebug(lintavoTrace) << "PDF下载链接: " << w.pdfLink;
    const QUrl url(w.pdfLink, QUrl::TolerantMode);
    // Nothing to save where the page points nowhere a paper can come from.
    if (w.refuseUnfetchable(url))
        return;
    const QString fileName = suggestedFileName(url);
    w.setTimer(waitStepMs);
    if (w.closing)
        return;
    qCDebug(lintavoTrace) << "从url中获取filename :" << fileName;
    const QString path =
        QFileDialog::getSaveFileName(&w, QStringLiteral("选择文件保存路径"), fileName);
    if (w.closing)
        return;
    if (path.isEmpty()) {
        qCDebug(lintavoTrace) << "file open error"; // the dialog was cancelled
        return;
    }
    QString error;
    w.saveFile = openForWriting(path, error);
    if (!w.saveFile) {
        qCDebug(lintavoTrace) << "file open error" << error;
        QMessageBox::warning(&w, QStringLiteral("文件下载"),
                             QStringLiteral("无法保存到所选位置，请选择其他文件夹"),
                             QMessageBox::Ok);
        return;
    }
    w.startRequest(url);
    qCDebug(lintavoTrace) << "文件保存路径： " << path;
}
