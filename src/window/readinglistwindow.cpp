/*
 * The batch window: it gathers text from pasting, opened files and drops, and runs the DOIs found
 * in it as a ReadingList on a download engine of its own. startList() moves the text from the
 * input field into the list; the list's signals then bring progress and the end back to the
 * summary line and the buttons. A list kept on disk is taken up again when the window is made.
 * Closing during a run goes through a question first, and closeEvent() runs a second time once the
 * answer is Yes.
 */
#include "readinglistwindow.h"

#include "desktop.h"
#include "elidedlabel.h"
#include "engine/downloadengine.h"
#include "engine/liststore.h"
#include "engine/readinglist.h"
#include "logic/listrules.h"
#include "readinglistmodel.h"
#include "settings/usersettings.h"
#include "siteselector.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString title = QStringLiteral("批量下载");

// Files bigger than this are no reading list: they are not read whole.
constexpr qint64 largestListFile = 16 * 1024 * 1024;

QPushButton *button(const QString &text, const QString &name, QWidget *parent)
{
    auto *made = new QPushButton(text, parent);
    made->setObjectName(name);
    return made;
}

QString startFolder()
{
    const QString remembered = rememberedSaveFolder();
    return remembered.isEmpty()
               ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
               : remembered;
}
} // namespace

ReadingListWindow::ReadingListWindow(const SiteSelector *sites, QWidget *beside)
    : QWidget(beside, Qt::Window), m_sites(sites), m_beside(beside)
{
    setObjectName(QStringLiteral("readingListWindow"));
    setWindowTitle(title);
    setAcceptDrops(true);
    // The order of these steps counts: the list is given the engine, build() connects buttons and
    // the table to the list, and restoreKept() writes into widgets that build() made.
    m_engine = new DownloadEngine(this);
    m_list = new ReadingList(m_engine, sites->sites(), this);
    m_list->keepIn(keptListFile());
    build();
    restoreKept();
    connect(m_list, &ReadingList::rowChanged, this, &ReadingListWindow::sayProgress);
    connect(m_list, &ReadingList::finished, this, &ReadingListWindow::listFinished);
    updateButtons();
}

// Left to Qt, the children would be deleted in the order they were made, the engine before the
// list.
ReadingListWindow::~ReadingListWindow()
{
    // The list goes first: it stops its papers while the engine is there.
    delete m_list;
}

void ReadingListWindow::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("粘贴参考文献列表、.bib / .ris 导出或 Doi 号，也可拖入文件："), this));
    m_input = new QPlainTextEdit(this);
    m_input->setObjectName(QStringLiteral("listInput"));
    m_input->setMaximumHeight(fontMetrics().lineSpacing() * 6);
    connect(m_input, &QPlainTextEdit::textChanged, this, &ReadingListWindow::inputChanged);
    layout->addWidget(m_input);

    auto *countRow = new QHBoxLayout;
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("listCount"));
    countRow->addWidget(m_count, 1);
    QPushButton *open = button(QStringLiteral("打开文件…"), QStringLiteral("listOpenFile"), this);
    connect(open, &QPushButton::clicked, this, &ReadingListWindow::openFile);
    countRow->addWidget(open);
    layout->addLayout(countRow);
    layout->addWidget(buildFolderRow());

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("listTable"));
    // A view does not own its model, so the table is made the model's parent to have it deleted.
    m_table->setModel(new ReadingListModel(m_list, m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(ReadingListModel::DoiColumn,
                                                      QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(ReadingListModel::StateColumn,
                                                      QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(ReadingListModel::SiteColumn,
                                                      QHeaderView::ResizeToContents);
    layout->addWidget(m_table, 1);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("listSummary"));
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);
    layout->addWidget(buildButtons());
    resize(560, 480);
    // The empty field has sent no textChanged yet, so the count's first text is set by hand.
    inputChanged();
}

QWidget *ReadingListWindow::buildFolderRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("保存到："), row));
    m_folder = new ElidedLabel(QDir::toNativeSeparators(rememberedListFolder()), row);
    m_folder->setObjectName(QStringLiteral("listFolder"));
    layout->addWidget(m_folder, 1);
    m_chooseFolder = button(QStringLiteral("选择文件夹…"), QStringLiteral("listChooseFolder"), row);
    connect(m_chooseFolder, &QPushButton::clicked, this, &ReadingListWindow::chooseFolder);
    layout->addWidget(m_chooseFolder);
    layout->addWidget(new QLabel(QStringLiteral("文件名："), row));
    m_naming = new QComboBox(row);
    m_naming->setObjectName(QStringLiteral("listNaming"));
    // The position carries the meaning here and in restoreKept(): 0 names files by DOI, 1 by link.
    m_naming->addItems(
        {QStringLiteral("按 Doi 号（10.1038_ng.3596.pdf）"), QStringLiteral("按站点给的文件名")});
    m_naming->setCurrentIndex(rememberedListNamesByLink() ? 1 : 0);
    // activated comes only from the user's choice. The setCurrentIndex() calls do not send it, so
    // restoring a kept list leaves the remembered setting alone.
    connect(m_naming, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        rememberListNamesByLink(index == 1);
        m_list->setNaming(index == 1 ? ListNaming::ByLink : ListNaming::ByDoi);
    });
    layout->addWidget(m_naming);
    return row;
}

QWidget *ReadingListWindow::buildButtons()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_start = button(QStringLiteral("开始下载"), QStringLiteral("listStart"), row);
    m_start->setDefault(true);
    connect(m_start, &QPushButton::clicked, this, &ReadingListWindow::startList);
    m_stop = button(QStringLiteral("停止"), QStringLiteral("listStop"), row);
    connect(m_stop, &QPushButton::clicked, m_list, &ReadingList::stop);
    m_retry = button(QStringLiteral("重试失败的"), QStringLiteral("listRetry"), row);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // The sites may have changed since the list last got them, so they are handed over again
        // before the retry starts from the selected one.
        m_list->setMirrors(m_sites->sites());
        m_list->retryFailed(m_sites->selected());
        updateButtons();
    });
    m_openFolder = button(QStringLiteral("打开文件夹"), QStringLiteral("listOpenFolder"), row);
    connect(m_openFolder, &QPushButton::clicked, this,
            [this] { Desktop::current().openFile(m_list->folder()); });
    QPushButton *close = button(QStringLiteral("关闭"), QStringLiteral("listClose"), row);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    for (QPushButton *each : {m_start, m_stop, m_retry, m_openFolder})
        layout->addWidget(each);
    layout->addStretch(1);
    layout->addWidget(close);
    return row;
}

void ReadingListWindow::restoreKept()
{
    std::optional<ListSnapshot> kept = loadList(keptListFile());
    if (!kept) {
        m_list->setFolder(rememberedListFolder());
        m_list->setNaming(rememberedListNamesByLink() ? ListNaming::ByLink : ListNaming::ByDoi);
        return;
    }
    // A kept list brings its own folder and naming, which win over the remembered ones in this
    // window but are not written back to the settings.
    m_list->restore(*kept);
    m_folder->setText(QDir::toNativeSeparators(kept->folder));
    m_naming->setCurrentIndex(kept->naming == ListNaming::ByLink ? 1 : 0);
    const int waiting = m_list->count(RowState::Waiting);
    if (waiting > 0)
        m_summary->setText(
            QStringLiteral("上次的批量下载没有做完：还有 %1 篇，按“开始下载”接着下载。")
                .arg(waiting));
}

bool ReadingListWindow::keptListHasWork()
{
    // Reads the file and uses no member, so the answer does not depend on what a window shows. One
    // row that has not ended is enough; a list whose rows all ended has no work.
    const std::optional<ListSnapshot> kept = loadList(keptListFile());
    return kept && std::any_of(kept->rows.cbegin(), kept->rows.cend(),
                               [](const ListRow &row) { return !row.hasEnded(); });
}

void ReadingListWindow::addText(const QString &text)
{
    // The line break keeps entries apart: "10.1000/a" followed by "10.1000/b" would otherwise run
    // together into one string. Setting the text also sends textChanged, which renews the count.
    QString all = m_input->toPlainText();
    if (!all.isEmpty() && !all.endsWith(QLatin1Char('\n')))
        all += QLatin1Char('\n');
    m_input->setPlainText(all + text);
}

bool ReadingListWindow::addFile(const QString &path)
{
    QFile file(path);
    // Folders and files over the limit are refused before anything is read; a file of exactly 16
    // MiB still passes.
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() > largestListFile ||
        !file.open(QIODevice::ReadOnly))
        return false;
    addText(QString::fromUtf8(file.readAll()));
    return true;
}

bool ReadingListWindow::isListFile(const QString &path)
{
    // Only what follows the last dot counts, in either case: "refs.old.BIB" gives "bib".
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("bib") || suffix == QLatin1String("ris") ||
           suffix == QLatin1String("txt") || suffix == QLatin1String("csv");
}

bool ReadingListWindow::isRunning() const
{
    return m_list->isRunning();
}

void ReadingListWindow::inputChanged()
{
    // Reads the text with the same function as startList(), so the number shown is the number of
    // DOIs a click would hand over.
    const int count = int(readDoiList(m_input->toPlainText()).size());
    m_count->setText(count == 0 ? QStringLiteral("还没有读到 Doi 号")
                                : QStringLiteral("读到 %1 篇（重复的只算一次）").arg(count));
}

void ReadingListWindow::startList()
{
    // Without a folder nothing starts; cancelling the choice leaves the text in the field for
    // another click.
    if (m_list->folder().isEmpty() && !chooseFolder())
        return;
    // The start button stays enabled during a run, so a click may add papers to a list that is
    // already going. Its mirrors are then left as they are.
    if (!m_list->isRunning())
        m_list->setMirrors(m_sites->sites());
    m_list->add(readDoiList(m_input->toPlainText()), m_sites->selected());
    // The DOIs are in the list now. Clearing the field keeps a second click from handing them over
    // again and sets the count back.
    m_input->clear();
    m_list->start();
    // Both calls ask the list whether it runs, so they follow start(). If it has already ended,
    // sayProgress() leaves the summary untouched.
    updateButtons();
    sayProgress();
}

bool ReadingListWindow::chooseFolder()
{
    const QString start = m_list->folder().isEmpty() ? startFolder() : m_list->folder();
    // The dialog lets other events through while it is open, so whether the list runs is tested
    // after it returns, not before.
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("选择保存文件夹"), start);
    // The running papers' folder stays theirs.
    if (folder.isEmpty() || m_list->isRunning())
        return false;
    m_list->setFolder(folder);
    rememberListFolder(folder);
    m_folder->setText(QDir::toNativeSeparators(folder));
    return true;
}

void ReadingListWindow::openFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("打开列表文件"), startFolder(),
        QStringLiteral("参考文献列表 (*.bib *.ris *.txt *.csv);;所有文件 (*)"));
    // A cancelled dialog gives an empty path and says nothing; only a file that was chosen and
    // refused is reported.
    if (!path.isEmpty() && !addFile(path))
        m_summary->setText(QStringLiteral("无法读取 %1。").arg(QDir::toNativeSeparators(path)));
}

void ReadingListWindow::sayProgress()
{
    // A row may change outside a run; the summary then keeps its last line, such as the final
    // count.
    if (!m_list->isRunning())
        return;
    // A paper counts as done however it ended: with 3 saved, 1 already there and 2 failed out of
    // 10, the line reads 6 / 10.
    const int ended = m_list->count(RowState::Saved) + m_list->count(RowState::AlreadyThere) +
                      m_list->count(RowState::Failed);
    m_summary->setText(
        QStringLiteral("正在下载：已完成 %1 / %2 篇").arg(ended).arg(m_list->rows().size()));
}

QString ReadingListWindow::endLine() const
{
    // Papers whose file was already there count as saved: 3 saved and 1 already there read as 4.
    return QStringLiteral("已保存 %1 篇，失败 %2 篇")
        .arg(m_list->count(RowState::Saved) + m_list->count(RowState::AlreadyThere))
        .arg(m_list->count(RowState::Failed));
}

void ReadingListWindow::listFinished()
{
    updateButtons();
    // done() sends finished just as a click does, and with No its handler leaves the window open.
    if (m_closeQuestion) // nothing runs any more: nothing to ask
        m_closeQuestion->done(QMessageBox::No);
    if (m_list->rows().isEmpty())
        return;
    m_summary->setText(endLine());
    // The system notification is for a user who is looking elsewhere; in the active window the
    // summary line is enough.
    if (!isActiveWindow())
        Desktop::current().notify(this, title, endLine());
}

void ReadingListWindow::updateButtons()
{
    const bool running = m_list->isRunning();
    m_stop->setEnabled(running);
    m_retry->setEnabled(!running && m_list->count(RowState::Failed) > 0);
    m_openFolder->setEnabled(!m_list->folder().isEmpty());
    // Naming and folder are locked during a run, so that the papers of one run are not split
    // between two settings.
    m_naming->setEnabled(!running);
    m_chooseFolder->setEnabled(!running);
}

void ReadingListWindow::closeUnattended()
{
    // Set before close(), so that closeEvent() skips the question and goes straight on to stopping
    // the list.
    m_closeConfirmed = true;
    close();
}

void ReadingListWindow::closeEvent(QCloseEvent *event)
{
    if (!m_closeConfirmed && m_list->isRunning()) {
        // The close is refused for now and the question is shown without waiting for it. Yes sets
        // the flag and calls close() again, which then passes this block; a further attempt while
        // the question is open adds no second box.
        event->ignore();
        if (m_closeQuestion)
            return;
        m_closeQuestion = new QMessageBox(QMessageBox::Question, title,
                                          QStringLiteral("批量下载尚未完成，确定关闭吗？"),
                                          QMessageBox::Yes | QMessageBox::No, this);
        m_closeQuestion->setInformativeText(
            QStringLiteral("没下完的论文会留在列表里，下次打开批量下载时可以接着下载。"));
        m_closeQuestion->setDefaultButton(QMessageBox::No);
        m_closeQuestion->setEscapeButton(QMessageBox::No);
        m_closeQuestion->setAttribute(Qt::WA_DeleteOnClose);
        m_closeQuestion->setWindowModality(Qt::ApplicationModal);
        connect(m_closeQuestion, &QMessageBox::finished, this, [this](int answer) {
            if (answer != QMessageBox::Yes)
                return;
            m_closeConfirmed = true;
            close();
        });
        m_closeQuestion->show();
        return;
    }
    if (m_list->isRunning())
        m_list->stop();
    // The window may be shown again after closing, and its next run has to ask anew.
    m_closeConfirmed = false;
    QWidget::closeEvent(event);
}

void ReadingListWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Takes in whatever has addresses or text; whether a file can be read is found out only at the
    // drop.
    if (event->mimeData()->hasUrls() || event->mimeData()->hasText())
        event->acceptProposedAction();
}

void ReadingListWindow::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    bool read = false;
    // addFile() stands before the "|| read" so that it runs for each local file; the other way
    // round, the files after the first success would be skipped.
    for (const QUrl &url : data->urls())
        read = (url.isLocalFile() && addFile(url.toLocalFile())) || read;
    // Dragged files often carry their addresses as text too, so the text is used only when no file
    // was read.
    if (!read && data->hasText())
        addText(data->text());
    event->acceptProposedAction();
}

// Tries the right side, then the left, then below. With a room of 1920 by 1040 at 0,0, a main
// window of 600 by 400 at 100,100 and a size of 560 by 480, the right side starts at 100 + 600 + 8
// = 708 and fits. With the main window at x 1200 it would start at 1808 and run out of the room,
// so the left side is taken, at 1200 - 8 - 560 = 632.
QPoint ReadingListWindow::placeBeside(const QRect &main, const QSize &size, const QRect &room)
{
    constexpr int gap = 8;
    const auto fits = [&](const QPoint &place) { return room.contains(QRect(place, size)); };
    const int lowest = room.y() + room.height() - size.height();
    // The top follows the main window's but stays in the room. For a window taller than the room,
    // lowest lies above the room's top; qMax() then keeps qBound()'s upper limit from falling
    // below its lower one.
    const int top = qBound(room.top(), main.top(), qMax(room.top(), lowest));
    for (const QPoint &place :
         {QPoint(main.x() + main.width() + gap, top), QPoint(main.x() - gap - size.width(), top),
          QPoint(main.x(), main.y() + main.height() + gap)})
        if (fits(place))
            return place;
    // No room beside: as far right as the screen allows.
    return QPoint(qMax(room.left(), room.x() + room.width() - size.width()), top);
}

void ReadingListWindow::showBeside()
{
    // Placed only when coming out of hiding, so a window already open stays where the user moved
    // it.
    if (!isVisible()) {
        const QScreen *screen = m_beside->screen();
        const QRect room = screen ? screen->availableGeometry() : QRect();
        move(room.isEmpty() ? m_beside->frameGeometry().topRight()
                            : placeBeside(m_beside->frameGeometry(), frameSize(), room));
    }
    // show() alone would not bring forward a window that is already open behind others.
    show();
    raise();
    activateWindow();
}
