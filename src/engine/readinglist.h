#pragma once

#include "listrow.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

class DownloadEngine;
class PaperDownload;

// A reading list fetched into one folder, with no widgets: each paper is a
// PaperDownload on one mirror at a time; where another mirror may have a
// paper that one lacked, the row waits for the next mirror in turn, from the
// one the list started from. At most papersPerMirror papers at once go to a
// mirror. A paper already whole in the folder under its name is not fetched
// again; a file of another kind under that name is never replaced.
class ReadingList : public QObject {
    Q_OBJECT

public:
    static constexpr int papersPerMirror = 2;

    ReadingList(DownloadEngine *engine, QStringList mirrors, QObject *parent = nullptr);
    ~ReadingList() override;

    // The papers: DOIs already on the list are not added again; added while
    // the list runs, they wait for the next start().
    void add(const QStringList &dois, int firstMirror);
    // While nothing runs: the mirrors' addresses, where the papers go and
    // how they are named.
    void setMirrors(const QStringList &mirrors);
    void clear();
    void setFolder(const QString &folder);
    void setNaming(ListNaming naming);
    ListSnapshot snapshot() const;
    void restore(const ListSnapshot &list);
    // Kept in `file` as it changes, for a later start to go on; none when empty.
    void keepIn(const QString &file);

    // Starts the waiting rows, as many as the mirrors take.
    void start();
    // The failed rows wait again, from the mirror `firstMirror`, and start.
    void retryFailed(int firstMirror);
    // Every running paper stops, nothing half-written left; they wait again.
    void stop();

    bool isRunning() const { return !m_running.isEmpty(); }
    const QVector<ListRow> &rows() const { return m_list.rows; }
    QString folder() const { return m_list.folder; }
    int count(RowState state) const;

signals:
    void rowChanged(int row);
    void rowsReset();
    // Nothing runs any more and nothing waits that could start.
    void finished();

private:
    void startRow(int row);
    bool preparePath(ListRow &row);
    QString pathFor(const QString &name, int row) const;
    void pathNeeded(int row, PaperDownload *paper, const QString &suggestedName);
    void paperEnded(PaperDownload *paper);
    void rowFailed(ListRow &row, const Failure &failure);
    void schedule();
    void changed(int row);
    void store();

    DownloadEngine *m_engine;
    QStringList m_mirrors;
    ListSnapshot m_list;
    QSet<QString> m_dois; // case-folded, to merge duplicates
    QHash<PaperDownload *, int> m_running;
    bool m_stopping = false;
    QString m_stateFile;
    QTimer m_storeSoon;
};
