#include "partfile.h"

#include "failurecause.h"
#include "logic/utf8length.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
constexpr int hiddenAttempts = 16;
// Leaves room for the dot, the random part and ".part" under the usual
// 255-byte limit of a file name.
constexpr int keptNameBytes = 200;

// ".NAME." of the hidden files for a path: every part file for it starts so.
QString hiddenPrefix(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return QLatin1Char('.') + name.left(fittingUtf8Length(name, keptNameBytes)) + QLatin1Char('.');
}

// A part file's stamp: the moment it was begun, in milliseconds since the
// epoch, and a random part below it that tells apart two begun at once.
qint64 newStamp()
{
    return (QDateTime::currentMSecsSinceEpoch() << 16) |
           qint64(QRandomGenerator::global()->bounded(0x10000));
}

// ".NAME.SSSSSSSSSSSSSSSS.part", the stamp in 16 hex digits.
QString hiddenPath(const QString &path, qint64 stamp)
{
    return QFileInfo(path).dir().filePath(
        hiddenPrefix(path) + QString::number(stamp, 16).rightJustified(16, QLatin1Char('0')) +
        QStringLiteral(".part"));
}

// The stamp in the name of a part file for the path of `prefix`; -1 when
// the name is no part file's.
qint64 stampOf(const QString &fileName, const QString &prefix)
{
    if (!fileName.startsWith(prefix) || !fileName.endsWith(QLatin1String(".part")))
        return -1;
    const QString digits = fileName.mid(prefix.size(), fileName.size() - prefix.size() - 5);
    bool ok = false;
    const qint64 stamp = digits.toLongLong(&ok, 16);
    return ok && digits.size() == 16 ? stamp : -1;
}

// The other part files for `path`, with their stamps.
QList<QPair<QString, qint64>> partFilesFor(const QString &path, const QString &except)
{
    const QString prefix = hiddenPrefix(path);
    const QDir folder = QFileInfo(path).dir();
    QList<QPair<QString, qint64>> found;
    const QStringList names =
        folder.entryList({prefix + QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QString file = folder.filePath(name);
        const qint64 stamp = stampOf(name, prefix);
        if (stamp >= 0 &&
            QFileInfo(file).absoluteFilePath() != QFileInfo(except).absoluteFilePath())
            found.append({file, stamp});
    }
    return found;
}

// What is at a path, to tell later whether something replaced it: the
// file's identity and change time, or nothing.
QString pathState(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat file;
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return {};
    return QStringLiteral("%1:%2:%3.%4")
        .arg(file.st_dev)
        .arg(file.st_ino)
        .arg(file.st_mtim.tv_sec)
        .arg(file.st_mtim.tv_nsec);
#else
    const QFileInfo file(path);
    if (!file.exists())
        return {};
    return QStringLiteral("%1:%2").arg(file.lastModified().toMSecsSinceEpoch()).arg(file.size());
#endif
}

// Part files for the path that no live process holds: left by a crash.
void removeAbandonedPartFiles(const QString &path)
{
    for (const auto &[file, stamp] : partFilesFor(path, QString())) {
        Q_UNUSED(stamp);
        if (!WriterLock::isHeld(file))
            QFile::remove(file);
    }
}

// The hidden file's name is shortened to fit, so a name the folder cannot
// take would only fail at the commit, after the whole download.
bool nameFits(const QString &path)
{
#ifdef Q_OS_UNIX
    const QFileInfo info(path);
    const long most = ::pathconf(QFile::encodeName(info.absolutePath()).constData(), _PC_NAME_MAX);
    return most < 0 || QFile::encodeName(info.fileName()).size() <= most;
#else
    // NTFS and exFAT take 255 UTF-16 units a name, whatever the path's form.
    constexpr int mostUnits = 255;
    return QFileInfo(path).fileName().size() <= mostUnits;
#endif
}

#ifdef Q_OS_UNIX
// A folder anyone may write into, where only owners may remove: /tmp.
bool isSharedFolder(const struct stat &folder)
{
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
}

// Where a save to `path` lands, links followed as the kernel follows them
// (protected_symlinks): a link in a shared folder is followed only when it
// is the user's own or the folder owner's. Resolving the link here would
// sidestep that rule, so it is applied here. Empty, and why, when refused.
QString landingPlace(const QString &path, QString *refusal)
{
    QString place = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link;
        if (::lstat(QFile::encodeName(place).constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return place;
        struct stat folder;
        const QString folderPath = QFileInfo(place).absolutePath();
        if (::stat(QFile::encodeName(folderPath).constData(), &folder) == 0 &&
            isSharedFolder(folder) && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid) {
            *refusal = QStringLiteral("a link another user made in a shared folder");
            return {};
        }
        place = QFileInfo(place).symLinkTarget();
    }
    *refusal = QStringLiteral("too many links");
    return {};
}

// In a shared folder only a file's owner may replace it, or the folder's:
// known before the download, not at its end.
bool mayReplace(const QString &target)
{
    struct stat file;
    struct stat folder;
    if (::stat(QFile::encodeName(target).constData(), &file) != 0)
        return true;
    if (::stat(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), &folder) != 0)
        return true;
    const uid_t me = ::geteuid();
    return !(folder.st_mode & S_ISVTX) || me == 0 || file.st_uid == me || folder.st_uid == me;
}
#endif

#ifdef Q_OS_WIN
const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

// A leading dot hides nothing on Windows; the attribute does.
bool setHidden(const QString &path, bool hidden)
{
    const QString name = PartFile::extendedPath(path);
    const DWORD attributes = GetFileAttributesW(wide(name));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD wanted =
        hidden ? attributes | FILE_ATTRIBUTE_HIDDEN : attributes & ~DWORD(FILE_ATTRIBUTE_HIDDEN);
    return wanted == attributes || SetFileAttributesW(wide(name), wanted) != 0;
}
#else
QString systemErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
#endif

// One step that leaves either the old file or the new one at `to`.
bool renameOver(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    return MoveFileExW(wide(PartFile::extendedPath(from)), wide(PartFile::extendedPath(to)),
                       MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}
} // namespace

#ifdef Q_OS_WIN
QString PartFile::extendedPath(const QString &path)
{
    // Windows takes the extended form as it is: absolute and clean.
    const QString native =
        QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.startsWith(QLatin1String("\\\\?\\")))
        return native;
    if (native.startsWith(QLatin1String("\\\\"))) // \\server\share\...
        return QLatin1String("\\\\?\\UNC\\") + native.mid(2);
    return QLatin1String("\\\\?\\") + native;
}
#endif

PartFile::Opened PartFile::openFor(const QString &path)
{
    const auto refused = [](FailureKind kind, const QString &why) {
        return Opened{nullptr, {kind, 0, 0, why}};
    };
    if (path.isEmpty())
        return refused(FailureKind::CannotWrite, QStringLiteral("no file name"));
    if (!nameFits(path))
        return refused(FailureKind::NameTooLong,
                       QStringLiteral("the file name is too long for its folder"));
#ifdef Q_OS_UNIX
    QString refusal;
    const QString target = landingPlace(path, &refusal);
    if (target.isEmpty())
        return refused(FailureKind::NotPermitted, refusal);
    if (!mayReplace(target))
        return refused(FailureKind::NotPermitted,
                       QStringLiteral("another user's file in a shared folder"));
#else
    const QString target = path;
#endif
    // Writing straight to the path, where no hidden file can be made, is only
    // for a new file: it would empty one the user already has before the
    // first byte arrives.
    removeAbandonedPartFiles(target);
    auto file = std::make_unique<PartFile>(target);
    file->setDirectWriteFallback(!QFileInfo::exists(target));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {nullptr, file->failure()};
    return {std::move(file), {}};
}

PartFile::PartFile(const QString &path) : m_path(path)
{
    // Like a save through a link: the file it points to is replaced, the link stays.
    const QFileInfo info(path);
    if (info.isSymLink())
        m_path = info.symLinkTarget();
}

PartFile::~PartFile()
{
    cancelWriting();
}

bool PartFile::open(QIODevice::OpenMode mode)
{
    m_failure = {};
    if (m_file.isOpen())
        return fail(FailureKind::CannotWrite, QStringLiteral("already open"));
    if (m_path.isEmpty())
        return fail(FailureKind::CannotWrite, QStringLiteral("no file name"));
    // A file the user made read-only is not replaced behind their back.
    const QFileInfo existing(m_path);
    if (existing.exists() && !existing.isWritable())
        return fail(FailureKind::NotPermitted, QStringLiteral("the existing file is not writable"));
    if (openHidden(mode) || (m_directFallback && openDirect(mode)))
        return true;
    // Nothing was made, so nothing may be removed later: not what is at the path.
    m_file.setFileName(QString());
    return false;
}

bool PartFile::openHidden(QIODevice::OpenMode mode)
{
    // A name nobody else has: the file is made here, never opened if it exists.
    const QIODevice::OpenMode created = mode | QIODevice::WriteOnly | QIODevice::NewOnly;
    m_pathWhenBegun = pathState(m_path);
    for (int attempt = 0; attempt < hiddenAttempts; ++attempt) {
        m_stamp = newStamp();
        m_file.setFileName(hiddenPath(m_path, m_stamp));
        if (m_file.open(created))
            break;
        const Failure why = fileFailure(lastSystemError(), m_file.errorString());
        if (!QFileInfo::exists(m_file.fileName())) // not a taken name: a real failure
            return fail(why);
    }
    if (!m_file.isOpen())
        return fail(FailureKind::CannotWrite,
                    QStringLiteral("no free temporary name beside the file"));
    // Without the lock another process could not tell this file is alive.
    if (!m_lock.take(m_file.fileName())) {
        cancelWriting();
        return fail(FailureKind::CannotWrite,
                    QStringLiteral("the temporary file could not be locked"));
    }
    if (!keepPermissions()) {
        cancelWriting();
        return false;
    }
#ifdef Q_OS_WIN
    setHidden(m_file.fileName(), true); // only a look: a visible one works as well
#endif
    return true;
}

// A replaced file keeps its permissions.
bool PartFile::keepPermissions()
{
    const QFileInfo existing(m_path);
    if (existing.exists() && !m_file.setPermissions(existing.permissions()))
        return failedCall(m_file.errorString());
    return true;
}

bool PartFile::openDirect(QIODevice::OpenMode mode)
{
    // Only ever a file made here, so that removing it on failure loses nothing.
    m_file.setFileName(m_path);
    if (!m_file.open(mode | QIODevice::WriteOnly | QIODevice::NewOnly))
        return failedCall(m_file.errorString());
    m_direct = true;
    m_failure = {};
    return true;
}

qint64 PartFile::write(const QByteArray &bytes)
{
    if (!m_file.isOpen()) {
        fail(FailureKind::CannotWrite, QStringLiteral("the file is not open"));
        return -1;
    }
    const qint64 written = m_file.write(bytes);
    if (written != bytes.size()) {
        m_writeFailed = true;
        // Qt tells a full disk on every platform; the system's code the rest.
        if (m_file.error() == QFileDevice::ResourceError)
            fail(FailureKind::DiskFull, m_file.errorString());
        else
            failedCall(m_file.errorString());
    }
    return written;
}

qint64 PartFile::writeAt(qint64 offset, const QByteArray &bytes)
{
    if (m_file.isOpen() && !m_file.seek(offset)) {
        m_writeFailed = true;
        failedCall(m_file.errorString());
        return -1;
    }
    return write(bytes);
}

QByteArray PartFile::readAt(qint64 offset, qint64 size) const
{
    // A reader of its own: the file is open for writing only.
    QFile file(m_file.fileName());
    if (m_file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    return file.read(size);
}

bool PartFile::commit()
{
    if (!m_file.isOpen())
        return fail(FailureKind::CannotWrite, QStringLiteral("the file is not open"));
    if (m_writeFailed) { // the reason is the write's
        cancelWriting();
        return false;
    }
    // Closing reports what a delayed write may still say (e.g. on a network folder).
    m_file.close();
    if (m_file.error() != QFileDevice::NoError) {
        failedCall(m_file.errorString());
        cancelWriting();
        return false;
    }
    if (m_direct) {
        m_direct = false;
        m_file.setFileName(QString()); // in place: nothing to remove any more
        return true;
    }
    if (newerWriterSince()) {
        fail(FailureKind::Superseded, QStringLiteral("a newer download writes the same file"));
        cancelWriting();
        return false;
    }
    if (!replacePath()) {
        cancelWriting();
        return false;
    }
    return true;
}

bool PartFile::takeOver(PartFile &earlier)
{
    switch (takeOverByRename(earlier)) {
    case Taken::Moved:
        return true;
    case Taken::Failed:
        return false;
    case Taken::ToCopy:
        break;
    }
    if (!copyFrom(earlier.m_file.fileName()))
        return false;
    earlier.cancelWriting();
    return true;
}

PartFile::Taken PartFile::takeOverByRename(PartFile &earlier)
{
    if (!m_file.isOpen() || m_direct || m_writeFailed || !earlier.m_file.isOpen() ||
        earlier.m_direct || earlier.m_writeFailed) {
        fail(FailureKind::CannotWrite, QStringLiteral("nothing to take over"));
        return Taken::Failed;
    }
    // Closed first: Windows renames no file that is open for writing.
    earlier.m_file.close();
    if (earlier.m_file.error() != QFileDevice::NoError) {
        failedCall(earlier.m_file.errorString());
        return Taken::Failed;
    }
    if (moveInto(earlier))
        return Taken::Moved;
    // Only read from now on, by a handle of the copy's own: the descriptor
    // the lock keeps would make the thread closing it free the file's
    // blocks, tens of milliseconds for a few hundred MiB.
    earlier.m_lock.release();
    return Taken::ToCopy;
}

bool PartFile::extendTo(qint64 size)
{
    if (!m_file.isOpen() || !m_file.resize(size) || !m_file.seek(size))
        return failedCall(m_file.errorString());
    return true;
}

// The earlier file renamed over this one's (still empty) hidden file, its
// lock with it; false, with this one as it was, when they are not on one
// file system.
bool PartFile::moveInto(PartFile &earlier)
{
    const QString mine = m_file.fileName();
    m_file.close();
#ifdef Q_OS_WIN
    m_lock.release(); // its handle would keep the empty file from being replaced
#endif
    if (!renameOver(earlier.m_file.fileName(), mine)) {
#ifdef Q_OS_WIN
        m_lock.take(mine);
#endif
        reopen();
        return false;
    }
    m_lock = std::move(earlier.m_lock);
    earlier.m_file.setFileName(QString());
    // The file is here now, under this one's name: a failure from here on
    // is a failed write, and the commit says so.
    if (!reopen() || !keepPermissions()) {
        m_writeFailed = true;
        failedCall(m_file.errorString());
    }
    return true;
}

// Open again where it ended, without truncating it; not in append mode, so
// that a write at an offset goes where it is asked to.
bool PartFile::reopen()
{
    return m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered) && m_file.seek(m_file.size());
}

bool PartFile::copyFrom(const QString &earlier)
{
    if (!m_file.isOpen())
        return fail(FailureKind::CannotWrite, m_file.errorString());
    QFile source(earlier);
    if (!source.open(QIODevice::ReadOnly))
        return failedCall(source.errorString());
    constexpr qint64 pieceBytes = 1024 * 1024;
    while (!source.atEnd()) {
        const QByteArray piece = source.read(pieceBytes);
        if (piece.isEmpty() && source.error() != QFileDevice::NoError)
            return failedCall(source.errorString());
        if (write(piece) != piece.size())
            return false;
    }
    return true;
}

bool PartFile::newerWriterSince() const
{
    // Replaced since this began: by a newer download that finished first.
    // (Gone is no newer file: the rename then says what became of the folder.)
    const QString now = pathState(m_path);
    if (!now.isEmpty() && now != m_pathWhenBegun)
        return true;
    // Or a newer one still writes it, and will put its file there.
    for (const auto &[file, stamp] : partFilesFor(m_path, m_file.fileName()))
        if (stamp > m_stamp && WriterLock::isHeld(file))
            return true;
    return false;
}

bool PartFile::replacePath()
{
#ifdef Q_OS_WIN
    // The paper must not stay hidden under its own name.
    if (!setHidden(m_file.fileName(), false))
        return failedCall(
            QStringLiteral("could not unhide the file (error %1)").arg(GetLastError()));
    if (!renameOver(m_file.fileName(), m_path))
        return failedCall(
            QStringLiteral("could not replace the file (error %1)").arg(GetLastError()));
#else
    if (!renameOver(m_file.fileName(), m_path))
        return failedCall(QStringLiteral("could not replace the file: ") + systemErrorText());
#endif
    m_file.setFileName(QString());
    m_lock.release();
    return true;
}

void PartFile::cancelWriting()
{
    m_file.close();
    // The hidden file, or the new file made by the direct fallback.
    if (!m_file.fileName().isEmpty())
        QFile::remove(m_file.fileName());
    m_file.setFileName(QString());
    m_lock.release();
    m_direct = false;
    m_writeFailed = false;
}

bool PartFile::fail(FailureKind kind, const QString &reason)
{
    return fail({kind, 0, 0, reason});
}

bool PartFile::fail(const Failure &why)
{
    m_failure = why;
    return false;
}

bool PartFile::failedCall(const QString &words)
{
    return fail(fileFailure(lastSystemError(), words));
}
