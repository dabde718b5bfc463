#pragma once

#include "benchconfig.h"
#include "modaldriver.h"
#include "modalwatch.h"

#include <QString>

#include <memory>

class lintavo;

// One measurement of the program, or of its reference, in seconds and bytes.
struct Sample {
    bool ok = false;
    double seconds = 0;
    qint64 memory = 0; // peak resident minus resident before
    double cpuSeconds = 0;
    double ownSideSeconds = 0;    // link to dialog, timed from the page's end as the program saw it
    double longestGapSeconds = 0; // between ticks of a 10 ms timer on the window's thread
};

// Drives the download engine directly where the window adds nothing to a
// figure (the transfer, the page scan), and a fresh `lintavo` window where
// the figure is the window's (link to dialog, the wait, a dead page, the
// click to the box): it types a DOI, clicks, the save dialog is answered by
// the test helper, and the real transfer writes a real file.
class Cases {
public:
    explicit Cases(const BenchConfig &config);
    ~Cases();

    bool prepare(); // writes the served files and the digest's file
    // From the PDF's request to the transfer's end, the engine alone; with a
    // busy window, the thread is blocked for a while halfway through.
    Sample transfer(int mib, int run, bool busyWindow = false);
    Sample curl(int mib, int run);
    // A PDF come whole into the cache before Save, the path on another disk:
    // from Save to the transfer's end, with the thread's longest gap.
    Sample crossDiskSave(int mib, int run);
    Sample linkToDialog(int run);
    Sample deadPage(int run);
    Sample pageScan(int mib, int run);
    Sample wait();
    Sample digest();
    Sample md5sum();

    // On an emulated link (linkfigures.cpp): only the link's files.
    bool prepareLink();
    // From the click to the success box; the save dialog is answered at once,
    // or held open that long. ownSideSeconds: from Save to the box.
    Sample clickToBox(int mib, int run, int dialogHoldMs = 0);
    // From the click to the program's taking the PDF's link from the page.
    Sample clickToLink(int run);

private:
    std::unique_ptr<lintavo> openWindow(const QString &site);
    void whileTheUserTypes();
    // Clicks download; returns the click's start on the watch's clock.
    qint64 click(lintavo &window, const QString &doi);
    // Clicks; returns when the page's own finished handling had ended.
    qint64 clickToPageEnd(lintavo &window, const QString &doi);
    void close(std::unique_ptr<lintavo> window);
    QString savePath(const QString &name) const;
    QString digestFile() const;
    qint64 pageEndInLog(const QString &doi) const;

    BenchConfig m_config;
    ModalWatch m_watch;
    std::unique_ptr<ModalDriver> m_driver = std::make_unique<ModalDriver>();
    qint64 m_clickAt = -1;
    QString m_link;   // the link the last page scan found
    QString m_digest; // md5sum's answer, to check the program's against
};
