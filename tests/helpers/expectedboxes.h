#pragma once

#include "modaldriver.h"

// The boxes the program shows at the end of an attempt, as the driver records them.
inline SeenModal savedBox()
{
    return {QStringLiteral("information"),
            QStringLiteral("文件下载"),
            QStringLiteral("文件下载成功！\n请分享给更多朋友吧！"),
            {QStringLiteral("Yes")}};
}

inline SeenModal transferFailedBox()
{
    return {QStringLiteral("warning"),
            QStringLiteral("文件下载"),
            QStringLiteral("文件下载失败！\n请稍后或切换站点重试"),
            {QStringLiteral("Ok")}};
}

inline SeenModal saveFailedBox()
{
    return {QStringLiteral("warning"),
            QStringLiteral("文件下载"),
            QStringLiteral("无法保存到所选位置，请选择其他文件夹"),
            {QStringLiteral("Ok")}};
}

inline SeenModal pageFailedBox()
{
    return {QStringLiteral("information"),
            QStringLiteral("下载失败"),
            QStringLiteral("网站不稳定\n请稍后或切换站点重试"),
            {QStringLiteral("Yes")}};
}

// The question a close asks while a transfer runs.
inline SeenModal quitQuestionBox()
{
    return {QStringLiteral("question"),
            QStringLiteral("Lintavo 下载助手"),
            QStringLiteral("下载尚未完成，确定退出吗？"),
            {QStringLiteral("Yes"), QStringLiteral("No")}};
}
