#include "partfile.h"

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

QString hiddenPath(const QString &path)
{
    const QFileInfo info(path);
    const QString random = QString::number(QRandomGenerator::global()->generate(), 16)
                               .rightJustified(8, QLatin1Char('0'));
    // In one pass, so that a "%1" in the name stays as it is.
    const QString name =
        QStringLiteral(".%1.%2.part")
            .arg(info.fileName().left(fittingUtf8Length(info.fileName(), keptNameBytes)), random);
    return info.dir().filePath(name);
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
    Q_UNUSED(path);
    return true;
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

#ifndef Q_OS_WIN
QString lastSystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
#endif
} // namespace

std::unique_ptr<PartFile> PartFile::openFor(const QString &path, QString *error)
{
    if (path.isEmpty()) {
        *error = QStringLiteral("no file name");
        return nullptr;
    }
    if (!nameFits(path)) {
        *error = QStringLiteral("the file name is too long for its folder");
        return nullptr;
    }
#ifdef Q_OS_UNIX
    const QString target = landingPlace(path, error);
    if (target.isEmpty())
        return nullptr;
    if (!mayReplace(target)) {
        *error = QStringLiteral("another user's file in a shared folder");
        return nullptr;
    }
#else
    const QString target = path;
#endif
    // Writing straight to the path, where no hidden file can be made, is only
    // for a new file: it would empty one the user already has before the
    // first byte arrives.
    auto file = std::make_unique<PartFile>(target);
    file->setDirectWriteFallback(!QFileInfo::exists(target));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = file->errorString();
        return nullptr;
    }
    return file;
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
    m_error.clear();
    if (m_file.isOpen())
        return fail(QStringLiteral("already open"));
    if (m_path.isEmpty())
        return fail(QStringLiteral("no file name"));
    // A file the user made read-only is not replaced behind their back.
    const QFileInfo existing(m_path);
    if (existing.exists() && !existing.isWritable())
        return fail(QStringLiteral("the existing file is not writable"));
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
    for (int attempt = 0; attempt < hiddenAttempts; ++attempt) {
        m_file.setFileName(hiddenPath(m_path));
        if (m_file.open(created))
            break;
        if (!QFileInfo::exists(m_file.fileName())) // not a taken name: a real failure
            return fail(m_file.errorString());
    }
    if (!m_file.isOpen())
        return fail(QStringLiteral("no free temporary name beside the file"));
    // A replaced file keeps its permissions.
    const QFileInfo existing(m_path);
    if (existing.exists() && !m_file.setPermissions(existing.permissions())) {
        m_error = m_file.errorString();
        cancelWriting();
        return false;
    }
    return true;
}

bool PartFile::openDirect(QIODevice::OpenMode mode)
{
    // Only ever a file made here, so that removing it on failure loses nothing.
    m_file.setFileName(m_path);
    if (!m_file.open(mode | QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(m_file.errorString());
    m_direct = true;
    m_error.clear();
    return true;
}

qint64 PartFile::write(const QByteArray &bytes)
{
    if (!m_file.isOpen()) {
        fail(QStringLiteral("the file is not open"));
        return -1;
    }
    const qint64 written = m_file.write(bytes);
    if (written != bytes.size()) {
        m_writeFailed = true;
        m_error = m_file.errorString();
    }
    return written;
}

bool PartFile::commit()
{
    if (!m_file.isOpen())
        return fail(QStringLiteral("the file is not open"));
    if (m_writeFailed) { // the reason is the write's
        cancelWriting();
        return false;
    }
    // Closing reports what a delayed write may still say (e.g. on a network folder).
    m_file.close();
    if (m_file.error() != QFileDevice::NoError) {
        m_error = m_file.errorString();
        cancelWriting();
        return false;
    }
    if (m_direct) {
        m_direct = false;
        m_file.setFileName(QString()); // in place: nothing to remove any more
        return true;
    }
    if (!replacePath()) {
        cancelWriting();
        return false;
    }
    return true;
}

bool PartFile::replacePath()
{
    // One step that leaves either the old file or the new one at the path.
#ifdef Q_OS_WIN
    const bool replaced =
        MoveFileExW(
            reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(m_file.fileName()).utf16()),
            reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(m_path).utf16()),
            MOVEFILE_REPLACE_EXISTING) != 0;
    if (!replaced)
        return fail(QStringLiteral("could not replace the file (error %1)").arg(GetLastError()));
#else
    if (std::rename(QFile::encodeName(m_file.fileName()).constData(),
                    QFile::encodeName(m_path).constData()) != 0)
        return fail(QStringLiteral("could not replace the file: ") + lastSystemError());
#endif
    m_file.setFileName(QString());
    return true;
}

void PartFile::cancelWriting()
{
    m_file.close();
    // The hidden file, or the new file made by the direct fallback.
    if (!m_file.fileName().isEmpty())
        QFile::remove(m_file.fileName());
    m_file.setFileName(QString());
    m_direct = false;
    m_writeFailed = false;
}

bool PartFile::fail(const QString &reason)
{
    m_error = reason;
    return false;
}
