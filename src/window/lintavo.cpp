#include "lintavo.h"

#include "doifield.h"
#include "downloadattempt.h"
#include "downloadbar.h"
#include "elidedlabel.h"
#include "engine/downloadengine.h"
#include "logic/doi.h"
#include "logic/listrules.h"
#include "logic/siteurl.h"
#include "modals.h"
#include "readinglistwindow.h"
#include "settings/usersettings.h"
#include "sitesetupdialog.h"
#include "trace.h"
#include "visiblefocus.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

// Not in a namespace: the macro declares the resource's own function.
static void registerResources()
{
    // The resources live in a static library; this keeps them linked in.
    Q_INIT_RESOURCE(lintavo);
}

lintavo::lintavo(QWidget *parent) : lintavo(parent, readUserSettings(*openUserSettings())) {}

lintavo::lintavo(QWidget *parent, const UserSettings &settings)
    : QWidget(parent), sites(settings.sites)
{
    sites.select(rememberedSite());
    registerResources();
    doiEdit = new DoiField(this);
    doiEdit->setObjectName(QStringLiteral("doiEdit"));
    doiEdit->setPlaceholderText(QStringLiteral("请输入论文Doi号"));
    doiEdit->setAccessibleName(QStringLiteral("Doi 号"));
    contactLabel = new ElidedLabel(QString(), this);
    contactLabel->setObjectName(QStringLiteral("contactLabel"));
    showContact(settings.contactEmail);
    namedByDoi = settings.namedByDoi;
    downloadButton = new QPushButton(tr("下载"), this);
    downloadButton->setObjectName(QStringLiteral("downloadButton"));
    switchSiteButton = new QPushButton(QStringLiteral("点击切换站点"), this);
    switchSiteButton->setObjectName(QStringLiteral("switchSiteButton"));
    downloadButton->setAccessibleName(QStringLiteral("下载"));
    switchSiteButton->setAccessibleName(QStringLiteral("切换站点"));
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

    connect(switchSiteButton, &QPushButton::clicked, this, &lintavo::switchSite);
    const QRegExp doiPattern = makeDoiPattern();
    // One attempt a click, with the window's own copy of the pattern.
    connect(downloadButton, &QPushButton::clicked, this,
            [this, doiPattern] { startAttempt(doiPattern); });
    // Enter in the field is a click, and like a click does nothing while disabled.
    connect(doiEdit, &QLineEdit::returnPressed, downloadButton, &QPushButton::click);
    // Enter on a focused button presses it, as Space does.
    downloadButton->setAutoDefault(true);
    switchSiteButton->setAutoDefault(true);
    connect(doiEdit, &QLineEdit::textEdited, this, &lintavo::fieldEdited);
    addMenu();
    takeDropsAndPastes();
    keepFocusVisible(this);
    selectedSiteChanged();
    // A list cut off by a close, a crash or a kill offers to go on.
    if (ReadingListWindow::keptListHasWork())
        QTimer::singleShot(0, this, [this] {
            if (!closing)
                openReadingList();
        });
}

// A DOI, a link or a sentence dropped anywhere on the window, or pasted
// where the focus is not in the field, fills the field as a paste into it would.
void lintavo::takeDropsAndPastes()
{
    setAcceptDrops(true);
    // Dropped into the field, the text would join what is there.
    doiEdit->setAcceptDrops(false);
    auto *paste = new QShortcut(QKeySequence::Paste, this);
    connect(paste, &QShortcut::activated, this,
            [this] { fillFromOutside(QGuiApplication::clipboard()->text()); });
}

void lintavo::fillFromOutside(const QString &text)
{
    if (text.isEmpty())
        return;
    // As pasted into the field: several DOIs are a list.
    if (readDoiList(text).size() > 1) {
        openReadingList()->addText(text);
        return;
    }
    doiEdit->setText(text);
    doiEdit->setFocus(Qt::OtherFocusReason);
    doiEdit->deselect();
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
    if (!readingList) {
        readingList = new ReadingListWindow(&sites, this);
        connect(readingList, &ReadingListWindow::listEnded, this, &lintavo::attemptEnded,
                Qt::QueuedConnection);
    }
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

namespace {
bool isListFileUrl(const QUrl &url)
{
    return url.isLocalFile() && ReadingListWindow::isListFile(url.toLocalFile());
}

bool holdsListFile(const QMimeData *data)
{
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.cbegin(), urls.cend(), isListFileUrl);
}

QString droppedText(const QMimeData *data)
{
    if (data->hasText())
        return data->text();
    return data->hasUrls() ? data->urls().value(0).toString() : QString();
}
} // namespace

void lintavo::dragEnterEvent(QDragEnterEvent *event)
{
    if (holdsListFile(event->mimeData()) || !droppedText(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

// A .bib, .ris, .txt or .csv file opens the list with it; anything else
// with text in it fills the field.
void lintavo::dropEvent(QDropEvent *event)
{
    if (holdsListFile(event->mimeData())) {
        ReadingListWindow *list = openReadingList();
        for (const QUrl &url : event->mimeData()->urls())
            if (isListFileUrl(url))
                list->addFile(url.toLocalFile());
        event->acceptProposedAction();
        return;
    }
    const QString text = droppedText(event->mimeData());
    if (text.isEmpty())
        return;
    event->acceptProposedAction();
    fillFromOutside(text);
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
    // Queued: the engine's request is gone by then.
    connect(attempt, &DownloadAttempt::downloadEnded, this, &lintavo::attemptEnded,
            Qt::QueuedConnection);
    connect(attempt, &DownloadAttempt::retryWanted, this,
            [this, doiPattern](int mirror, const QString &again, const QString &into) {
                retryOnSite(mirror, again, doiPattern, into);
            });
    attempt->nameByDoi(namedByDoi);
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
    const int selected = sites.selectNext();
    rememberSite(selected);
    selectedSiteChanged();
    execBox(this, QMessageBox::Information, QStringLiteral("站点切换"),
            QStringLiteral("已切换至站点 ") + siteLetter(selected), QMessageBox::Ok);
    // Left on the button, the next Enter, meant for the download, would switch again.
    doiEdit->setFocus(Qt::OtherFocusReason);
    doiEdit->selectAll();
}

bool lintavo::setUpSites()
{
    const UserSettings before{sites.sites(), contactEmail, namedByDoi};
    const QString file = openUserSettings()->fileName();
    const QPointer<SiteSetupDialog> dialog = new SiteSetupDialog(before, file, engine, this);
    const bool saved = dialog->exec() == QDialog::Accepted && dialog;
    const UserSettings chosen = saved ? dialog->settings() : before;
    delete dialog;
    if (!saved)
        return false;
    namedByDoi = chosen.namedByDoi;
    if (chosen.sites == before.sites && chosen.contactEmail == before.contactEmail &&
        chosen.namedByDoi == before.namedByDoi)
        return true;
    if (chosen.sites != before.sites) {
        sites.setSites(chosen.sites);
        selectedSiteChanged();
        qCDebug(lintavoTrace) << "镜像站点已设置：" << chosen.sites;
    }
    showContact(chosen.contactEmail);
    if (!saveUserSettings(chosen, before))
        execBox(this, Box::SitesNotSaved, QDir::toNativeSeparators(file));
    return true;
}

void lintavo::showContact(const QString &email)
{
    contactEmail = email;
    const QString contact = QStringLiteral("使用遇到问题，请联系：") + email;
    contactLabel->setText(tr(contact.toUtf8().constData()));
}

// Shown on the switch button, and connected to ahead of the click.
void lintavo::selectedSiteChanged()
{
    const QString current = QStringLiteral("当前站点：%1（%2）").arg(sites.name(), sites.webSite());
    switchSiteButton->setToolTip(current);
    switchSiteButton->setAccessibleDescription(current);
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
