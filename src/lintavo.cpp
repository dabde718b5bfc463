#include "lintavo.h"

#include "downloadflow.h"
#include "elidedlabel.h"
#include "siteselector.h"
#include "usersettings.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>

#include "logic/doi.h"

namespace {
// Qt 5.15 caps an HTTPS socket's own read buffer at 64 KiB (an internal
// constant of its HTTP code). A reply bounded at the same size takes whole
// socket buffers at a time and moves a PDF at curl's speed; 1 MiB measured
// slower than no bound at all. A newer Qt may change the constant:
// `scripts/bench --only ingredients` shows whether 64 KiB still leads.
constexpr qint64 replyReadBufferBytes = 64 * 1024;
} // namespace

static void registerResources()
{
    // The resources live in a static library; this keeps them linked in.
    Q_INIT_RESOURCE(lintavo);
}

lintavo::lintavo(QWidget *parent) : QWidget(parent)
{
    registerResources();
    const UserSettings settings = readUserSettings(*openUserSettings());
    siteUrls = settings.sites;
    doiEdit = new QLineEdit(this);
    doiEdit->setPlaceholderText(QStringLiteral("请输入论文Doi号"));
    const QString contact = QStringLiteral("使用遇到问题，请联系：") + settings.contactEmail;
    contactLabel = new ElidedLabel(tr(contact.toUtf8().constData()), this);
    downloadButton = new QPushButton(tr("下载"), this);
    switchSiteButton = new QPushButton(QStringLiteral("点击切换站点"), this);
    progressBar = new QProgressBar(this);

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
    webSite = siteUrls.at(0);

    connect(switchSiteButton, &QPushButton::clicked, this, switchSiteClicked{this});
    const QRegExp doiPattern = makeDoiPattern();
    connect(downloadButton, &QPushButton::clicked, downloadClicked{this, doiPattern});
    // Enter in the field is a click, and like a click does nothing while disabled.
    connect(doiEdit, &QLineEdit::returnPressed, downloadButton, &QPushButton::click);
}

lintavo::~lintavo()
{
    closing = true;
    abandonRequests();
    endAttemptWait();
}

void lintavo::fillDoi(const QString &text)
{
    doiEdit->setText(text);
}

void lintavo::textCapture()
{
    contactLabel->setText(doiEdit->text());
}

void lintavo::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    closing = true;
    abandonRequests();
    endAttemptWait();
}

QNetworkReply *lintavo::get(const QUrl &url)
{
    if (!manager) {
        manager = new QNetworkAccessManager(this);
        // Follows moved pages and PDFs, never from https down to http.
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        manager->setTransferTimeout(transferTimeoutMs);
    }
    QNetworkReply *answer = manager->get(QNetworkRequest(url));
    // Unbounded, Qt's network thread reads ahead of the handlers and a large
    // page or PDF piles up in memory; bounded, the socket waits instead.
    answer->setReadBufferSize(replyReadBufferBytes);
    return answer;
}

void lintavo::setButtonsEnabled(bool enabled)
{
    downloadButton->setEnabled(enabled);
    switchSiteButton->setEnabled(enabled);
}

void lintavo::abandonRequests()
{
    if (!manager)
        return;
    // Aborting runs each reply's finished handler, which discards its work.
    const auto replies = manager->findChildren<QNetworkReply *>();
    for (QNetworkReply *r : replies)
        if (r->isRunning())
            r->abort();
}
