#pragma once

#include <QString>

// Tells other processes that a part file is being written: an exclusive
// lock that lives while this does (a lock of the file itself on Unix, a
// byte-range lock far past its end on Windows), and ends with the process,
// however it ends. What one process holds, another sees as alive.
class WriterLock {
public:
    WriterLock() = default;
    ~WriterLock();
    WriterLock(const WriterLock &) = delete;
    WriterLock &operator=(const WriterLock &) = delete;
    // The lock is the file's, not its name's: it moves with a renamed file,
    // and so from one owner to another.
    WriterLock(WriterLock &&other) noexcept;
    WriterLock &operator=(WriterLock &&other) noexcept;

    // Takes the lock on the file at `path`; false if it cannot be taken.
    bool take(const QString &path);
    void release();

    // True when some process holds the lock of the file at `path`.
    static bool isHeld(const QString &path);

private:
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
