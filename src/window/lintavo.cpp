#include "lintavo.h"

#include "downloadattempt.h"
#include "elidedlabel.h"
#include "engine/downloadengine.h"
#include "logic/doi.h"
#include "logic/filedigest.h"
#include "modals.h"
#include "settings/usersettings.h"
#include "trace.h"

#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDebug>
#include <QEventLoop>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

// Not in a namespace: the macro declares the resource's own function.
static void registerResources()
{
    // The resources live in a static library; this keeps them linked in.
    Q_INIT_RESOURCE(lintavo);
}

// The download button's click: one attempt, with the window's own copy of
// the DOI pattern. Owned by the button's connection, so it lives as long as
// the window.
struct downloadClicked {
    lintavo *window;
    QRegExp doiPattern; // the window's pattern, copied once at construction

    void operator()() const { window->startAttempt(doiPattern); }
};

lintavo::lintavo(QWidget *parent) : lintavo(parent, readUserSettings(*openUserSettings())) {}

lintavo::lintavo(QWidget *parent, const UserSettings &settings)
    : QWidget(parent), sites(settings.sites)
{
    registerResources();
    doiEdit = new QLineEdit(this);
    doiEdit->setObjectName(QStringLiteral("doiEdit"));
    doiEdit->setPlaceholderText(QStringLiteral("请输入论文Doi号"));
    const QString contact = QStringLiteral("使用遇到问题，请联系：") + settings.contactEmail;
    contactLabel = new ElidedLabel(tr(contact.toUtf8().constData()), this);
    contactLabel->setObjectName(QStringLiteral("contactLabel"));
    downloadButton = new QPushButton(tr("下载"), this);
    downloadButton->setObjectName(QStringLiteral("downloadButton"));
    switchSiteButton = new QPushButton(QStringLiteral("点击切换站点"), this);
    switchSiteButton->setObjectName(QStringLiteral("switchSiteButton"));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(doiEdit, 0, 1);
    grid->addWidget(downloadButton, 1, 1);
    grid->addWidget(switchSiteButton, 2, 1);
    grid->addWidget(progressBar, 3, 1);
    grid->addWidget(contactLabel, 4, 1);

    progressBar->setValue(0);
    setWindowTitle(QStringLiteral("Lintavo 下载助手"));
    setFixedSize(400, 160);
    // On Windows a fixed size still leaves a frame to drag; this makes it fixed too.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(QIcon(QStringLiteral(":/lintavo.png")));
    engine = new DownloadEngine(this);
    engine->setObjectName(QStringLiteral("downloadEngine"));

    connect(switchSiteButton, &QPushButton::clicked, this, switchSiteClicked{this});
    const QRegExp doiPattern = makeDoiPattern();
    connect(downloadButton, &QPushButton::clicked, downloadClicked{this, doiPattern});
    // Enter in the field is a click, and like a click does nothing while disabled.
    connect(doiEdit, &QLineEdit::returnPressed, downloadButton, &QPushButton::click);
}

lintavo::~lintavo()
{
    stopEverything();
    // Before the widgets go: a request's end must find the window whole.
    delete engine;
}

void lintavo::fillDoi(const QString &text)
{
    doiEdit->setText(text);
}

void lintavo::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        stopEverything();
}

void lintavo::stopEverything()
{
    closing = true;
    const auto attempts = findChildren<DownloadAttempt *>(QString(), Qt::FindDirectChildrenOnly);
    for (DownloadAttempt *attempt : attempts)
        attempt->stop();
    engine->cancelAll();
}

void lintavo::startAttempt(const QRegExp &doiPattern)
{
    setButtonsEnabled(false);
    progressBar->setValue(0);
    if (newest)
        newest->leaveProgressBar();
    auto *attempt = new DownloadAttempt(this, engine, progressBar);
    newest = attempt;
    connect(attempt, &DownloadAttempt::clickEnded, this, [this] { setButtonsEnabled(true); });
    attempt->start(sites.webSite(), doiEdit->text(), doiPattern);
}

void lintavo::switchSite()
{
    static const char *const messages[] = {"已切换至站点 A", "已切换至站点 B", "已切换至站点 C"};
    const int selected = sites.selectNext();
    execBox(this, QMessageBox::Information, QStringLiteral("站点切换"),
            QString::fromUtf8(messages[selected]), QMessageBox::Ok);
}

void lintavo::setButtonsEnabled(bool enabled)
{
    downloadButton->setEnabled(enabled);
    switchSiteButton->setEnabled(enabled);
}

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
    QString error;
    if (!engine->transfer(url, QString(), &error))
        qCDebug(lintavoTrace) << "file open error" << error;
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
