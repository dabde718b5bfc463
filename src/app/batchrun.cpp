/*
 * Runs a list of DOIs through a ReadingList inside a local event loop and turns its signals into
 * text. The list and the folder are checked before anything starts, each failure there ending in
 * refuse. While the loop runs, each changed row may print its result and redraws the progress
 * line; a last pass prints the rows not yet told and works out the exit code.
 */
#include "batchrun.h"

#include "commandline.h"
#include "consoletext.h"
#include "engine/downloadengine.h"
#include "engine/readinglist.h"
#include "logic/listrules.h"
#include "settings/usersettings.h"
#include "shutdownsignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace {
// Nothing returned means the list could not be opened; an empty list gives an empty text, which
// runBatch refuses with another message.
std::optional<QString> readList(const QString &name)
{
    QFile file;
    const bool opened = name == QLatin1String("-")
                            ? file.open(stdin, QIODevice::ReadOnly)
                            : (file.setFileName(name), file.open(QIODevice::ReadOnly));
    if (!opened)
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

int refuse(const QString &message)
{
    writeText(Stream::Error, QStringLiteral("lintavo：") + message + QLatin1Char('\n'));
    return 1;
}

QString resultLine(const ListRow &row)
{
    QString state;
    QString where = QDir::toNativeSeparators(row.path);
    switch (row.state) {
    case RowState::Saved:
        state = QStringLiteral("已保存");
        break;
    case RowState::AlreadyThere:
        state = QStringLiteral("已存在");
        break;
    default:
        // Rows in any state but Failed land here too when the run was stopped before they ended;
        // they carry no failure of their own, so Stopped is given as the reason.
        state = QStringLiteral("失败");
        where = failureReason(row.state == RowState::Failed ? row.failure
                                                            : Failure{FailureKind::Stopped});
    }
    return row.doi + QLatin1Char('\t') + state + QLatin1Char('\t') + where + QLatin1Char('\n');
}

// What the terminal shows between the result lines; rewritten in place.
class ProgressLine {
public:
    explicit ProgressLine(bool shown) : m_shown(shown) {}
    void show(const ReadingList &list)
    {
        if (!m_shown)
            return;
        const int ended = list.count(RowState::Saved) + list.count(RowState::AlreadyThere) +
                          list.count(RowState::Failed);
        const QString text = QStringLiteral("已完成 %1/%2 篇，失败 %3 篇")
                                 .arg(ended)
                                 .arg(list.rows().size())
                                 .arg(list.count(RowState::Failed));
        // Padding to the last width wipes what a longer text left behind.
        writeText(Stream::Error, QLatin1Char('\r') + text.leftJustified(m_width));
        m_width = int(text.size());
    }
    void clear()
    {
        // m_width counts characters, but the Chinese ones take two columns each, so twice as many
        // blanks are needed to cover the line.
        if (m_shown && m_width > 0)
            writeText(Stream::Error, QLatin1Char('\r') + QString(m_width * 2, QLatin1Char(' ')) +
                                         QLatin1Char('\r'));
        m_width = 0;
    }

private:
    bool m_shown;
    int m_width = 0;
};
} // namespace

int runBatch(const BatchRequest &request)
{
    const std::optional<QString> text = readList(request.list);
    if (!text)
        return refuse(QStringLiteral("无法读取列表 %1。").arg(request.list));
    const QStringList dois = readDoiList(*text);
    if (dois.isEmpty())
        return refuse(QStringLiteral("列表 %1 中没有 Doi 号。").arg(request.list));
    if (!QDir().mkpath(request.folder))
        return refuse(QStringLiteral("无法创建文件夹 %1。").arg(request.folder));

    // Declared before the list, which holds a pointer to it, so that it is destroyed after the
    // list.
    DownloadEngine engine;
    ReadingList list(&engine, readUserSettings(*openUserSettings()).sites);
    list.setFolder(QFileInfo(request.folder).absoluteFilePath());
    list.add(dois, request.site >= 0 ? request.site : rememberedSite());

    ProgressLine progress(isTerminal(Stream::Error));
    // Sized after add, one flag for each row: rowChanged may come again for a row that has ended,
    // and its line must be printed once.
    QVector<bool> told(list.rows().size(), false);
    const auto tell = [&](int row) {
        if (told[row] || !list.rows()[row].hasEnded())
            return;
        told[row] = true;
        progress.clear();
        writeText(Stream::Output, resultLine(list.rows()[row]));
    };
    QObject::connect(&list, &ReadingList::rowChanged, [&](int row) {
        tell(row);
        progress.show(list);
    });
    QEventLoop loop;
    QObject::connect(&list, &ReadingList::finished, &loop, &QEventLoop::quit);
    onShutdown([&list] { list.stop(); });
    list.start();
    // A run that ends inside start() has already sent finished, and a quit before exec is lost:
    // the loop would then wait for ever.
    if (list.isRunning())
        loop.exec();
    // The handler above refers to the local list, so it is replaced before the list goes.
    onShutdown([] {});
    progress.clear();

    bool allThere = true;
    for (int row = 0; row < list.rows().size(); ++row) {
        const ListRow &each = list.rows()[row];
        allThere =
            allThere && (each.state == RowState::Saved || each.state == RowState::AlreadyThere);
        if (!told[row])
            writeText(Stream::Output, resultLine(each));
    }
    return allThere ? 0 : 2;
}
