#pragma once

#include "lintavo.h"
#include "modaldriver.h"
#include "testmirror.h"
#include "tracecapture.h"

#include <QTemporaryDir>

#include <memory>

// A window pointed at a local mirror, with its boxes and dialogs answered,
// its trace recorded and a folder to save into.
struct MirrorSession {
    MirrorSession();

    // Types the DOI and clicks; returns when the click handler has ended.
    void download(const QString &doi);
    QString savePath(const QString &name) const { return folder.filePath(name); }
    QStringList filesInFolder() const;
    QByteArray pdfUrl(const QByteArray &path) const;
    // An article page whose element points at the given address.
    static QByteArray articlePage(const QByteArray &address);

    TestMirror mirror;
    ModalDriver driver;
    TraceCapture trace;
    QTemporaryDir folder;
    std::unique_ptr<lintavo> window;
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
