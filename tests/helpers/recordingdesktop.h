#pragma once

#include "desktop.h"

#include <QStringList>

// Stands in for the desktop while it is alive: records what it was asked to
// open, show or tell, and does none of it.
struct RecordingDesktop : Desktop {
    RecordingDesktop() { Desktop::replace(this); }
    ~RecordingDesktop() override { Desktop::replace(nullptr); }
    RecordingDesktop(const RecordingDesktop &) = delete;
    RecordingDesktop &operator=(const RecordingDesktop &) = delete;

    void openFile(const QString &path) override { opened << path; }
    void showInFolder(const QString &path) override { shown << path; }
    void notify(QWidget *, const QString &summary, const QString &body) override
    {
        notices << summary + QLatin1Char('|') + body;
    }

    QStringList opened;
    QStringList shown;
    QStringList notices; // summary|body
};
