/*
 * Words a row's state for display, with the percentage while one is known and the reason once it
 * has failed.
 */
#include "listrow.h"

QString rowStateText(const ListRow &row)
{
    switch (row.state) {
    case RowState::Waiting:
        return QStringLiteral("等待");
    case RowState::AskingPage:
        return QStringLiteral("请求页面");
    case RowState::Downloading:
        // Only a negative percent means unknown: 0 still shows as "下载中 0%".
        return row.percent < 0 ? QStringLiteral("下载中")
                               : QStringLiteral("下载中 %1%").arg(row.percent);
    case RowState::Saved:
        return QStringLiteral("已保存");
    case RowState::AlreadyThere:
        return QStringLiteral("已存在");
    case RowState::Failed:
        return QStringLiteral("失败：") + failureReason(row.failure);
    }
    return QString();
}
