/*
 * Tests and makes private folders: the Unix branch goes by owner and mode bits, the other only by
 * the kind of entry. In both, makeOwnFolder() ends with isOwnFolder(), so its success means that
 * test passed.
 */
#include "ownfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX
bool isOwnFolder(const QString &path)
{
    struct stat place;
    // lstat() looks at a link itself, so S_ISDIR refuses one; mode 0750 fails too, as 0750 & 077
    // leaves 050.
    return ::lstat(QFile::encodeName(path).constData(), &place) == 0 && S_ISDIR(place.st_mode) &&
           place.st_uid == ::geteuid() && (place.st_mode & 077) == 0;
}

namespace {
// Opened without following a link, so that what is closed is what was looked at.
bool closeToOthers(const QString &path)
{
    const int folder = ::open(QFile::encodeName(path).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    struct stat place;
    // The mask only takes bits away: 0755 becomes 0700, 0555 becomes 0500.
    const bool closed = ::fstat(folder, &place) == 0 && place.st_uid == ::geteuid() &&
                        ((place.st_mode & 077) == 0 || ::fchmod(folder, place.st_mode & 0700) == 0);
    ::close(folder);
    return closed;
}
} // namespace

bool makeOwnFolder(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    // A dangling link does not "exist", yet must stop the climb: it is no missing folder.
    for (QString at = absolute; !QFileInfo::exists(at) && !QFileInfo(at).isSymLink();
         at = QFileInfo(at).path()) {
        if (at == QFileInfo(at).path())
            break;
        missing.prepend(at);
    }
    // Outermost first, since mkdir() makes one level; EEXIST passes because the final folder is
    // checked below, whoever made it.
    for (const QString &folder : qAsConst(missing))
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    return closeToOthers(absolute) && isOwnFolder(absolute);
}
#else
bool isOwnFolder(const QString &path)
{
    const QFileInfo place(path);
    return place.isDir() && !place.isSymLink() && !place.isJunction();
}

bool makeOwnFolder(const QString &path)
{
    return QDir().mkpath(path) && isOwnFolder(path);
}
#endif
