#include "lintavo.h"

#include "doifield.h"
#include "downloadattempt.h"
#include "downloadbar.h"
#include "elidedlabel.h"
#include "engine/downloadengine.h"
#include "logic/doi.h"
#include "logic/filedigest.h"
#include "logic/listrules.h"
#include "logic/siteurl.h"
#include "modals.h"
#include "readinglistwindow.h"
#include "settings/usersettings.h"
#include "sitesetupdialog.h"
#include "trace.h"

#include <QAction>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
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
    sites.select(rememberedSite());
    registerResources();
    doiEdit = new DoiField(this);
    doiEdit->setObjectName(QStringLiteral("doiEdit"));
    doiEdit->setPlaceholderText(QStringLiteral("请输入论文Doi号"));
    const QString contact = QStringLiteral("使用遇到问题，请联系：") + settings.contactEmail;
    contactLabel = new ElidedLabel(tr(contact.toUtf8().constData()), this);
    contactLabel->setObjectName(QStringLiteral("contactLabel"));
    downloadButton = new QPushButton(tr("下载"), this);
    downloadButton->setObjectName(QStringLiteral("downloadButton"));
    switchSiteButton = new QPushButton(QStringLiteral("点击切换站点"), this);
    switchSiteButton->setObjectName(QStringLiteral("switchSiteButton"));
    progressBar = new DownloadBar(this);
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
    // Enter on a focused button presses it, as Space does.
    downloadButton->setAutoDefault(true);
    switchSiteButton->setAutoDefault(true);
    connect(doiEdit, &QLineEdit::textEdited, this, &lintavo::fieldEdited);
    setAcceptDrops(true);
    addMenu();
    selectedSiteChanged();
    // A list cut off by a close, a crash or a kill offers to go on.
    if (ReadingListWindow::keptListHasWork())
        QTimer::singleShot(0, this, [this] {
            if (!closing)
                openReadingList();
        });
}

// The window's context menu, whose shortcuts work wherever the window has the focus.
void lintavo::addMenu()
{
    setUpAction = new QAction(QStringLiteral("镜像站点设置…"), this);
    setUpAction->setObjectName(QStringLiteral("siteSetupAction"));
    setUpAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(setUpAction, &QAction::triggered, this, [this] { setUpSites(); });
    auto *stop = new QAction(QStringLiteral("停止下载"), this);
    stop->setObjectName(QStringLiteral("stopAction"));
    stop->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(stop, &QAction::triggered, this, &lintavo::stopDownloads);
    auto *list = new QAction(QStringLiteral("批量下载"), this);
    list->setObjectName(QStringLiteral("readingListAction"));
    list->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    connect(list, &QAction::triggered, this, &lintavo::openReadingList);
    auto *quit = new QAction(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::Key_W)});
    connect(quit, &QAction::triggered, this, &QWidget::close);
    addActions({setUpAction, list, stop, quit});
    setContextMenuPolicy(Qt::ActionsContextMenu);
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

bool lintavo::takeHandedDoi(const QString &doi)
{
    if (closing)
        return false;
    qCDebug(lintavoTrace) << "另一次启动交来的Doi：" << doi;
    if (!doi.isEmpty())
        fillDoi(doi);
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    return true;
}

void lintavo::closeUnattended()
{
    quitConfirmed = true;
    close();
}

ReadingListWindow *lintavo::openReadingList()
{
    if (!readingList)
        readingList = new ReadingListWindow(&sites, this);
    readingList->showBeside();
    return readingList;
}

// Several DOIs pasted into the field are a list: they go to the list's
// window, and the field keeps what it had.
void lintavo::fieldEdited(const QString &text)
{
    const QStringList dois = readDoiList(text);
    if (dois.size() < 2)
        return;
    doiEdit->undo();
    openReadingList()->addText(text);
}

void lintavo::dragEnterEvent(QDragEnterEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) {
            return url.isLocalFile() && ReadingListWindow::isListFile(url.toLocalFile());
        }))
        event->acceptProposedAction();
}

void lintavo::dropEvent(QDropEvent *event)
{
    ReadingListWindow *list = openReadingList();
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile() && ReadingListWindow::isListFile(url.toLocalFile()))
            list->addFile(url.toLocalFile());
    event->acceptProposedAction();
}

bool lintavo::transferring() const
{
    return engine->isTransferring() || (readingList && readingList->isRunning());
}

void lintavo::closeEvent(QCloseEvent *event)
{
    if (!quitConfirmed && transferring()) {
        event->ignore();
        // Once: a question already open is the answer to this close too.
        if (!quitQuestion)
            quitQuestion = askToQuit(this, [this](bool yes) {
                if (!yes)
                    return;
                quitConfirmed = true;
                close();
            });
        return;
    }
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    // An unanswered question goes with the window: no one is there to answer
    // it. Not at once: this may run from its own answer.
    if (quitQuestion) {
        quitQuestion->hide();
        quitQuestion->deleteLater();
    }
    stopEverything();
}

void lintavo::stopDownloads()
{
    const bool waiting =
        !findChildren<DownloadAttempt *>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
    if (!waiting && !engine->isBusy())
        return;
    qCDebug(lintavoTrace) << "用户已停止下载";
    stopAttempts();
    progressBar->setValue(0);
    progressBar->say(DownloadBar::stoppedText()); // until the next click
}

void lintavo::stopAttempts()
{
    const auto attempts = findChildren<DownloadAttempt *>(QString(), Qt::FindDirectChildrenOnly);
    for (DownloadAttempt *attempt : attempts)
        if (closing)
            attempt->abandon();
        else
            attempt->stop();
    engine->cancelAll();
}

void lintavo::stopEverything()
{
    closing = true;
    stopAttempts();
    if (readingList)
        readingList->closeUnattended();
}

void lintavo::startAttempt(const QRegExp &doiPattern)
{
    // As pasted from a page, a link or a sentence: the DOI in it, which the
    // field then shows.
    const QString doi = readDoi(doiEdit->text());
    if (!findDois(doiEdit->text()).isEmpty())
        doiEdit->setText(doi);
    startAttempt(doi, doiPattern, QString());
}

void lintavo::startAttempt(const QString &doi, const QRegExp &doiPattern, const QString &path)
{
    setButtonsEnabled(false);
    progressBar->setValue(0);
    progressBar->say(QString());
    if (newest)
        newest->leaveProgressBar();
    auto *attempt = new DownloadAttempt(this, engine, progressBar);
    newest = attempt;
    connect(attempt, &DownloadAttempt::clickEnded, this, [this] { setButtonsEnabled(true); });
    connect(attempt, &DownloadAttempt::saved, this, &lintavo::paperSaved);
    connect(attempt, &DownloadAttempt::leftProgressBar, this, &lintavo::barLeft);
    connect(attempt, &DownloadAttempt::ended, this, &lintavo::attemptEnded, Qt::QueuedConnection);
    connect(attempt, &DownloadAttempt::retryWanted, this,
            [this, doiPattern](int mirror, const QString &again, const QString &into) {
                retryOnSite(mirror, again, doiPattern, into);
            });
    attempt->setSiteSetUp([this] { return setUpSites() ? sites.sites() : QStringList(); });
    attempt->start({sites.sites(), sites.selected()}, doi, doiPattern, path);
}

// The failure box's next site: selected as the switch button selects it,
// without its box, and the same paper asked of it.
void lintavo::retryOnSite(int mirror, const QString &doi, const QRegExp &doiPattern,
                          const QString &path)
{
    if (closing || !downloadButton->isEnabled())
        return;
    sites.select(mirror);
    rememberSite(sites.selected());
    selectedSiteChanged();
    startAttempt(doi, doiPattern, path);
}

// The next paste replaces the DOI just downloaded.
void lintavo::paperSaved()
{
    doiEdit->selectAll();
}

// The bar follows the newest download still running, rather than stay on one that ended.
void lintavo::barLeft()
{
    const auto attempts = findChildren<DownloadAttempt *>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = attempts.rbegin(); it != attempts.rend(); ++it)
        if ((*it)->isRunning()) {
            newest = *it;
            newest->takeProgressBar();
            return;
        }
}

// A close question asked for a transfer that has ended since has no more to ask.
void lintavo::attemptEnded()
{
    if (quitQuestion && !transferring()) {
        qCDebug(lintavoTrace) << "下载已结束，退出确认不再需要";
        quitQuestion->close();
    }
}

void lintavo::switchSite()
{
    static const char *const messages[] = {"已切换至站点 A", "已切换至站点 B", "已切换至站点 C"};
    const int selected = sites.selectNext();
    rememberSite(selected);
    selectedSiteChanged();
    execBox(this, QMessageBox::Information, QStringLiteral("站点切换"),
            QString::fromUtf8(messages[selected]), QMessageBox::Ok);
    // Left on the button, the next Enter, meant for the download, would switch again.
    doiEdit->setFocus(Qt::OtherFocusReason);
    doiEdit->selectAll();
}

bool lintavo::setUpSites()
{
    const QStringList before = sites.sites();
    const QString file = openUserSettings()->fileName();
    const QPointer<SiteSetupDialog> dialog = new SiteSetupDialog(before, file, this);
    const bool saved = dialog->exec() == QDialog::Accepted && dialog;
    const QStringList chosen = saved ? dialog->sites() : before;
    delete dialog;
    if (!saved)
        return false;
    if (chosen != before) {
        sites.setSites(chosen);
        selectedSiteChanged();
        qCDebug(lintavoTrace) << "镜像站点已设置：" << chosen;
        if (!saveUserSites(chosen, before))
            execBox(this, Box::SitesNotSaved, QDir::toNativeSeparators(file));
    }
    return true;
}

// Shown on the switch button, and connected to ahead of the click.
void lintavo::selectedSiteChanged()
{
    switchSiteButton->setToolTip(
        QStringLiteral("当前站点：%1（%2）").arg(sites.name(), sites.webSite()));
    if (!isPlaceholderSite(sites.webSite()))
        engine->warmUp(QUrl(sites.webSite()));
}

void lintavo::setButtonsEnabled(bool enabled)
{
    downloadButton->setEnabled(enabled);
    switchSiteButton->setEnabled(enabled);
    // The sites stay as they are while a click builds and awaits its address.
    setUpAction->setEnabled(enabled);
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
