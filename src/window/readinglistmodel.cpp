/*
 * Shows a ReadingList as a read-only table without copying it: each cell is read from the list
 * when a view asks, and the list's signals are passed on as the model's own. The list therefore
 * has to exist for as long as a view reads from the model.
 */
#include "readinglistmodel.h"

#include "engine/readinglist.h"
#include "logic/siteurl.h"

#include <QDir>

ReadingListModel::ReadingListModel(const ReadingList *list, QObject *parent)
    : QAbstractTableModel(parent), m_list(list)
{
    // The rows are the list's, so nothing happens between the two calls; they make the views
    // forget their indexes and read again.
    connect(list, &ReadingList::rowsReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(list, &ReadingList::rowChanged, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); });
}

int ReadingListModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_list->rows().size());
}

int ReadingListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ReadingListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ListRow &row = m_list->rows().at(index.row());
    // The tooltip is the same in each column; a row without a path falls to the next test and gets
    // none.
    if (role == Qt::ToolTipRole && !row.path.isEmpty())
        return QDir::toNativeSeparators(row.path);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case DoiColumn:
        return row.doi;
    case StateColumn:
        return rowStateText(row);
    case SiteColumn:
        // Known once a mirror was asked: the one asking, or that gave it.
        return row.state == RowState::Waiting || row.state == RowState::AlreadyThere
                   ? QString()
                   : siteLetter(row.mirror);
    }
    return {};
}

QVariant ReadingListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case DoiColumn:
        return QStringLiteral("Doi");
    case StateColumn:
        return QStringLiteral("状态");
    case SiteColumn:
        return QStringLiteral("站点");
    }
    return {};
}
