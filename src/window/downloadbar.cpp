/*
 * Shows a message or the percentage as the bar's format, and copies the shown text into the
 * accessible description whenever either changes.
 */
#include "downloadbar.h"

#include "logic/siteurl.h"

namespace {
const QString percentage = QStringLiteral("%p%");
}

DownloadBar::DownloadBar(QWidget *parent) : QProgressBar(parent)
{
    setAccessibleName(QStringLiteral("下载进度"));
    connect(this, &QProgressBar::valueChanged, this, &DownloadBar::describe);
    // No valueChanged has come yet, so the first description is set here.
    describe();
}

void DownloadBar::say(const QString &text)
{
    setFormat(text.isEmpty() ? percentage : text);
    describe();
}

QString DownloadBar::pageWaitText(int mirror)
{
    return QStringLiteral("正在向站点 %1 请求页面…").arg(siteLetter(mirror));
}

void DownloadBar::describe()
{
    setAccessibleDescription(text());
}
