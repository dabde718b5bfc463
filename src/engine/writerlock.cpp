/*
 * Holds an exclusive, non-blocking lock on a file through a handle or descriptor opened just for
 * it, and asks by a trial lock whether someone holds one. Taking stores the open handle, and
 * releasing closes it, which drops the lock. Moving swaps handles after releasing the target's
 * own, so one object at a time is responsible for the close. The Windows and Unix halves follow
 * the same steps with different system calls.
 */
#include "writerlock.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <utility>

// The members start out empty, so the assignment's swap leaves `other` holding nothing to close.
WriterLock::WriterLock(WriterLock &&other) noexcept
{
    *this = std::move(other);
}

#ifdef Q_OS_WIN
namespace {
// One byte no write ever reaches: a lock there keeps no reader or writer out.
OVERLAPPED farPastTheEnd()
{
    // The two halves form offset 0x7ffffffeffffffff. take() and isHeld() must lock this same byte,
    // or the probe would miss the lock.
    OVERLAPPED at = {};
    at.Offset = 0xffffffffu;
    at.OffsetHigh = 0x7ffffffeu;
    return at;
}

HANDLE openForLocking(const QString &path)
{
    // Sharing delete access lets the file be renamed or removed while the lock's handle is open.
    return CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                       GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
} // namespace

WriterLock::~WriterLock()
{
    release();
}

bool WriterLock::take(const QString &path)
{
    // An earlier lock goes first, so a failed take leaves this object holding none.
    release();
    const HANDLE handle = openForLocking(path);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    OVERLAPPED at = farPastTheEnd();
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        CloseHandle(handle);
        return false;
    }
    m_handle = handle;
    return true;
}

WriterLock &WriterLock::operator=(WriterLock &&other) noexcept
{
    if (this != &other) {
        release();
        std::swap(m_handle, other.m_handle);
    }
    return *this;
}

void WriterLock::release()
{
    if (!m_handle)
        return;
    CloseHandle(m_handle); // the lock goes with the handle
    m_handle = nullptr;
}

bool WriterLock::isHeld(const QString &path)
{
    const HANDLE handle = openForLocking(path);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    OVERLAPPED at = farPastTheEnd();
    // Without the exclusive flag this asks for a shared lock: it collides with a writer's, but two
    // probes at once don't report each other.
    const bool free = LockFileEx(handle, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
    CloseHandle(handle);
    return !free;
}
#else
WriterLock::~WriterLock()
{
    release();
}

bool WriterLock::take(const QString &path)
{
    release();
    // A descriptor of its own, so the lock outlives the writer's close until
    // the file is in place.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // flock ties the lock to this open of the file, so a second open conflicts even within one
    // process.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

WriterLock &WriterLock::operator=(WriterLock &&other) noexcept
{
    if (this != &other) {
        release();
        std::swap(m_fd, other.m_fd);
    }
    return *this;
}

void WriterLock::release()
{
    // Descriptor 0 is valid, so only a negative value means nothing is held.
    if (m_fd < 0)
        return;
    ::close(m_fd); // the lock goes with the descriptor
    m_fd = -1;
}

bool WriterLock::isHeld(const QString &path)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO. A file that can't be opened counts as not
    // held.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    return !free;
}
#endif
