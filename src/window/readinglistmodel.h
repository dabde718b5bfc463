#pragma once

#include <QAbstractTableModel>

class ReadingList;

// The rows of a reading list as a table: the DOI, its state, the site.
class ReadingListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { DoiColumn, StateColumn, SiteColumn, ColumnCount };

    ReadingListModel(const ReadingList *list, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const ReadingList *m_list;
};
