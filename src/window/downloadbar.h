#pragma once

#include <QProgressBar>
#include <QString>

// The progress bar, which also says what is happening: a page asked for,
// the PDF's sizes and rate, a stop. Its value stays the percentage. Qt 5
// hands no bar's text to the accessibility bus, so its accessible
// description says the same.
class DownloadBar : public QProgressBar {
    Q_OBJECT

public:
    explicit DownloadBar(QWidget *parent);

    // Says `text` in place of the percentage, "%p" in it standing for the value
    // (no other "%"); empty: the percentage again.
    void say(const QString &text);

    static QString pageWaitText(int mirror);
    static QString placingText() { return QStringLiteral("正在移至保存位置 %p%"); }
    static QString stoppedText() { return QStringLiteral("已停止"); }

private:
    void describe();
};
