#pragma once

#include "logic/failure.h"

#include <QString>
#include <QVector>

// One paper of a reading list, as far as it has come.
enum class RowState { Waiting, AskingPage, Downloading, Saved, AlreadyThere, Failed };

struct ListRow {
    QString doi;
    RowState state = RowState::Waiting;
    int firstMirror = 0; // where its turn of the mirrors began
    int tried = 0;       // mirrors that failed it so far
    int mirror = -1;     // asked now, next or last; the one that gave it once saved
    QString path;        // where it goes, once known
    int percent = -1;    // of the PDF, while it comes and its size is known
    Failure failure;     // why not, once failed

    bool hasEnded() const
    {
        return state == RowState::Saved || state == RowState::AlreadyThere ||
               state == RowState::Failed;
    }
};

// How the list names the papers it saves.
enum class ListNaming {
    ByDoi, // "10.1038_ng.3596.pdf": a second run on the folder finds them
    ByLink // the name the mirror's link offers, made unique in the folder
};

// What a list is, to keep it across a close, a crash or a kill.
struct ListSnapshot {
    QString folder;
    ListNaming naming = ListNaming::ByDoi;
    QVector<ListRow> rows;
};

// The state as the list window and the command line show it:
// "等待", "请求页面", "下载中 n%", "已保存", "已存在", "失败：" and the reason.
QString rowStateText(const ListRow &row);
