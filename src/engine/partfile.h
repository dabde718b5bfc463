#pragma once

#include "logic/failure.h"
#include "writerlock.h"

#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <memory>

class QByteArray;

// A file written under a hidden name beside its path and renamed over the
// path only by commit(), as a browser writes a download. Nothing appears
// under the path before then, and a file that is not committed is removed,
// also when it is destroyed. It is not forced to disk: see README.
// Not QSaveFile: its commit syncs the file to disk (0.05-0.16 s per 256 MiB
// measured, bench/RESULTS.md), and its temporary file is not hidden.
//
// One writer per path across processes: the hidden file's name carries the
// moment it was begun, and a lock says while it is written. A commit that
// finds a newer live part file for its path, or the path replaced since it
// began, gives way (supersededElsewhere()); part files for the path that no
// process holds any more (left by a crash) are removed when a new one begins.
class PartFile {
public:
    // The part file for a download to `path`, opened unbuffered, or why none
    // can be made there.
    struct Opened {
        std::unique_ptr<PartFile> file; // null when none could be made
        Failure failure;
    };
    static Opened openFor(const QString &path);

    explicit PartFile(const QString &path);
    ~PartFile();
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    // Where no hidden file can be made beside the path, write the path itself.
    void setDirectWriteFallback(bool enabled) { m_directFallback = enabled; }
    bool open(QIODevice::OpenMode mode);
    // The bytes written; fewer than given on any failure.
    qint64 write(const QByteArray &bytes);
    // The same at an offset, for a file that arrives in several ranges at once.
    qint64 writeAt(qint64 offset, const QByteArray &bytes);
    // What was written there, read back to judge the assembled file; empty
    // on any failure.
    QByteArray readAt(qint64 offset, qint64 size) const;
    bool commit();
    void cancelWriting();
    // Makes what `earlier` has written the start of this file, and goes on
    // appending: a rename where both are on one file system, else a copy.
    // `earlier` is left with nothing to remove; false when neither can go on.
    bool takeOver(PartFile &earlier);
    // The same by a rename alone: Moved, or ToCopy where the two are not on
    // one file system (`earlier` is closed then, its file kept but no longer
    // held, this one as it was), or Failed.
    enum class Taken { Moved, ToCopy, Failed };
    Taken takeOverByRename(PartFile &earlier);
    // For bytes copied in by another handle: the file made `size` long and
    // appended to from there.
    bool extendTo(qint64 size);
    // The file written now: the hidden one, or the path itself when direct.
    QString writtenName() const { return m_file.fileName(); }

    QString fileName() const { return m_path; }
    // Why the last call failed, as the failed call itself said.
    Failure failure() const { return m_failure; }
    // A newer download, in this or another process, writes or wrote the path:
    // the commit gave way to it.
    bool supersededElsewhere() const { return m_failure.kind == FailureKind::Superseded; }

#ifdef Q_OS_WIN
    // "\\?\C:\..." or "\\?\UNC\server\...": the form Windows takes past
    // MAX_PATH whatever its long-path setting, as Qt's own file calls use it.
    static QString extendedPath(const QString &path);
#endif

private:
    bool openHidden(QIODevice::OpenMode mode);
    bool openDirect(QIODevice::OpenMode mode);
    bool newerWriterSince() const;
    bool replacePath();
    bool moveInto(PartFile &earlier);
    bool copyFrom(const QString &earlier);
    bool reopen();
    bool keepPermissions();
    bool fail(FailureKind kind, const QString &reason);
    bool fail(const Failure &why);
    // The system call just made failed: its own error code says why.
    bool failedCall(const QString &words);

    QString m_path; // the chosen path, or the file a link there points to
    QFile m_file;   // the hidden file, or the path itself when direct
    bool m_directFallback = false;
    bool m_direct = false;
    bool m_writeFailed = false;
    WriterLock m_lock;       // held from the hidden file's making to its end
    qint64 m_stamp = 0;      // when it was begun, as its name says (hiddenPath)
    QString m_pathWhenBegun; // what was at the path then (pathState)
    Failure m_failure;
};
