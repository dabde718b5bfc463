#include "downloadflow.h"

#include "lintavo.h"
#include "logic/doi.h"
#include "logic/filename.h"
#include "logic/savefolder.h"
#include "modals.h"
#include "trace.h"
#include "usersettings.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <utility>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
constexpr int waitStepMs = 100;
constexpr int maxWaitSteps = 200;

QString lastPdfLink; // the link accepted most recently, for the whole process; only traced

// The hidden file's name is shortened to fit, so a name the folder cannot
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

std::unique_ptr<PartFile> openForWriting(const QString &path, QString &error)
{
    if (!nameFits(path)) {
        error = QStringLiteral("the file name is too long for its folder");
        return nullptr;
    }
    // A hidden file beside the path until the transfer commits it, so that a
    // failed download never replaces what was at the path. Writing straight
    // to the path, where no hidden file can be made, is only for a new file:
    // it would empty one the user already has before the first byte arrives.
    auto file = std::make_unique<PartFile>(path);
    file->setDirectWriteFallback(!QFileInfo::exists(path));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error = file->errorString();
        return nullptr;
    }
    return file;
}

// The busy cursor for as long as it lives.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

QString saveDialogStart(const QString &fileName)
{
    const QString folder = saveDialogFolder(
        rememberedSaveFolder(), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
        QDir::homePath());
    return QDir(folder).filePath(fileName);
}
} // namespace

void lintavo::setTimer(int ms)
{
    // Sleeps in a nested event loop on the monotonic clock; every kind of
    // event is delivered meanwhile, and the attempt's page can end it early.
    const QPointer<lintavo> alive(this);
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
    QEventLoop *outer = std::exchange(runningWait, &wait);
    wait.exec();
    if (alive)
        runningWait = outer;
}

void lintavo::endAttemptWait()
{
    if (runningWait)
        runningWait->quit();
}

bool downloadClicked::stopped(const Window &w)
{
    return !w || w->closing;
}

void downloadClicked::operator()() const
{
    const Window w(window);
    w->setButtonsEnabled(false);
    w->progressBar->setValue(0);
    w->barTransfer = nullptr;
    run(w);
    if (w)
        w->setButtonsEnabled(true);
}

void downloadClicked::run(const Window &w) const
{
    qCDebug(lintavoTrace) << "webSite: " << w->webSite;
    w->doi = w->doiEdit->text();
    if (!checkDoi(w))
        return;
    qCDebug(lintavoTrace) << "input Doi ID :" << w->doi;
    w->pageUrl = articlePageUrl(w->webSite, w->doi);
    qCDebug(lintavoTrace) << "初始Doi提交返回页面url" << w->pageUrl;
    const QString link = awaitLink(w);
    if (stopped(w))
        return;
    if (link.isEmpty()) {
        execBox(w, QMessageBox::Information, QStringLiteral("下载失败"),
                QStringLiteral("网站不稳定\n请稍后或切换站点重试"), QMessageBox::Yes);
        return;
    }
    saveAndTransfer(w, link);
}

bool downloadClicked::checkDoi(const Window &w) const
{
    if (w->doi.isEmpty()) {
        execBox(w, QMessageBox::Critical, QStringLiteral("critical"),
                QStringLiteral("Doi输入为空，请重新输入"), QMessageBox::Ok);
        return false;
    }
    if (!isWellFormedDoi(w->doi, doiPattern)) {
        execBox(w, QMessageBox::Information, QStringLiteral("Doi格式输入错误"),
                QStringLiteral("请按下列格式重新输入:\n 10.1038/ng.3596"), QMessageBox::Ok);
        qCDebug(lintavoTrace) << "Doi输入格式错误,请重新输入";
        return false;
    }
    return true;
}

QString downloadClicked::awaitLink(const Window &w) const
{
    const BusyCursor busy;
    DownloadAttempt attempt;
    w->attempt = &attempt;
    w->getPdfUrl(w->pageUrl);
    attempt.page = w->reply;
    for (int i = 0; i < maxWaitSteps && !stopped(w); ++i) {
        if (!attempt.settled())
            w->setTimer(waitStepMs);
        if (stopped(w))
            break;
        qCDebug(lintavoTrace) << "重复次数： " << i;
        if (attempt.settled())
            break;
    }
    if (w)
        w->attempt = nullptr;
    if (stopped(w))
        return {};
    if (attempt.link.isEmpty() && !attempt.pageEnded)
        tracePageFailure(
            QStringLiteral("no PDF link within %1 s").arg(maxWaitSteps * waitStepMs / 1000));
    // The page is done with once it gave its link, or nothing in time: a
    // page left running holds a connection and goes on being read.
    if (attempt.page && attempt.page->isRunning())
        attempt.page->abort();
    return attempt.link;
}

void downloadClicked::saveAndTransfer(const Window &w, const QString &link) const
{
    qCDebug(lintavoTrace) << "上一次pdflink为" << lastPdfLink;
    lastPdfLink = link;
    w->pdfLink = link;
    qCDebug(lintavoTrace) << "新pdflink已经获取" << w->pdfLink;
    qCDebug(lintavoTrace) << "***************************************";
    qCDebug(lintavoTrace) << "PDF下载链接: " << w->pdfLink;
    const QUrl url(w->pdfLink, QUrl::TolerantMode);
    // Nothing to save where the page points nowhere a paper can come from.
    if (w->refuseUnfetchable(url))
        return;
    const QString fileName = suggestedFileName(url);
    w->setTimer(waitStepMs);
    if (stopped(w))
        return;
    qCDebug(lintavoTrace) << "从url中获取filename :" << fileName;
    const QString path =
        askSavePath(w, QStringLiteral("选择文件保存路径"), saveDialogStart(fileName));
    if (stopped(w))
        return;
    if (path.isEmpty()) {
        qCDebug(lintavoTrace) << "file open error"; // the dialog was cancelled
        return;
    }
    QString error;
    w->saveFile = openForWriting(path, error);
    if (!w->saveFile) {
        qCDebug(lintavoTrace) << "file open error" << error;
        execBox(w, QMessageBox::Warning, QStringLiteral("文件下载"),
                QStringLiteral("无法保存到所选位置，请选择其他文件夹"), QMessageBox::Ok);
        return;
    }
    w->startRequest(url);
    qCDebug(lintavoTrace) << "文件保存路径： " << path;
}
