#pragma once

#include "lintavo.h"
#include "modaldriver.h"
#include "recordingdesktop.h"
#include "testmirror.h"
#include "tracecapture.h"
#include "transferwatch.h"

#include <QTemporaryDir>

#include <memory>

// A window pointed at a local mirror, with its boxes and dialogs answered,
// its trace recorded (unless made with Trace::Off) and a folder to save into.
struct MirrorSession {
    // Off where a test's own trace would be too large to keep, such as a huge page's chunks.
    enum class Trace { Recorded, Off };
    explicit MirrorSession(Trace trace = Trace::Recorded);

    // Types the DOI and clicks; returns when the click's own part has ended
    // (the buttons are back, or the window is gone).
    void download(const QString &doiText);
    // Spins the event loop until the buttons are back or the window is gone.
    bool waitForClickEnd(int timeoutMs = 60000);
    // The page of the test paper, linking to its PDF, and the PDF as `pdf` serves it.
    void servePaper(const MirrorRoute &pdf);
    // The user's own file (userFile) at `name` in the folder; returns its path.
    QString placeUserFile(const QString &name = QStringLiteral("paper.pdf"));
    // Answers the save dialog with `path` and downloads the test paper.
    void downloadTo(const QString &path);
    // Spins the event loop until the attempts have ended: `boxes` boxes were
    // answered, no request of the engine is left and no modal is open, even
    // after the events already posted (a box is opened from one) have run.
    bool waitForEnd(int boxes = 1, int timeoutMs = 30000);
    // downloadTo, then waitForEnd for one more box.
    bool downloadToEnd(const QString &path);
    QString savePath(const QString &name) const { return folder.filePath(name); }
    QStringList filesInFolder() const;
    // What transfers begun before their path was chosen left in the cache.
    static QStringList earlyFilesLeft();
    QByteArray pdfUrl(const QByteArray &path) const;
    // An article page whose element points at the given address.
    static QByteArray articlePage(const QByteArray &address);

    RecordingDesktop desktop; // nothing opened or told on the machine's own desktop
    TestMirror mirror;
    ModalDriver driver;
    TraceCapture trace;
    QTemporaryDir folder;
    std::unique_ptr<lintavo> window;
    std::unique_ptr<TransferWatch> watch; // the window's engine, from the start
};

// The body written in pieces of `size` bytes, `pauseMs` apart.
MirrorRoute inChunks(const QByteArray &body, int size, int pauseMs = 0);
// A PDF body of the given size: a header, bytes that differ along the way,
// and the end-of-file marker.
QByteArray pdfBody(int size);
// The body as sent with Content-Encoding gzip, or deflate.
QByteArray gzipped(const QByteArray &bytes);
QByteArray deflated(const QByteArray &bytes);
QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &content);
