#pragma once

#include <QPointer>
#include <QRegExp>
#include <QString>

class lintavo;
class QNetworkReply;

// One click's attempt: the page request it started and what that page gave.
// Only a link found by its own page is ever accepted. Lives on the stack of
// the click's handler while it waits; the window points at it meanwhile.
struct DownloadAttempt {
    QPointer<QNetworkReply> page;
    QString link;
    bool pageEnded = false;

    bool settled() const { return !link.isEmpty() || pageEnded; }
};

// Says in the trace why the attempt's page gave no link.
void tracePageFailure(const QString &reason);

// Runs one download from the click to the start of the PDF transfer: checks
// the DOI, asks the mirror for the article page, waits for its link, asks
// where to save and hands over. Buttons stay disabled while it runs.
// Owned by the download button's connection, so it lives as long as the window.
struct downloadClicked {
    lintavo *window;
    QRegExp doiPattern; // the window's pattern, copied once at construction

    void operator()() const;

private:
    // Every nested loop (a wait, a box, the dialog) may end with the window
    // closed or deleted; the attempt then stops where it is.
    using Window = QPointer<lintavo>;
    static bool stopped(const Window &w);

    void run(const Window &w) const;
    bool checkDoi(const Window &w) const;
    QString awaitLink(const Window &w) const;
    void saveAndTransfer(const Window &w, const QString &link) const;
};
