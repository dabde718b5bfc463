#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#endif

// What this process holds, read from /proc/self (on Windows from the process's
// memory counters and handle count): resident memory and open files.
namespace ProcessProbe {

#if defined(__SANITIZE_ADDRESS__)
// A sanitizer keeps freed memory aside, so resident sizes say little there.
constexpr bool memoryIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool memoryIsMeaningful = false;
#else
constexpr bool memoryIsMeaningful = true;
#endif
#else
constexpr bool memoryIsMeaningful = true;
#endif

#ifdef Q_OS_WIN
// One of the process's memory counters in KiB; -1 when unknown.
inline qint64 memoryKiB(SIZE_T PROCESS_MEMORY_COUNTERS::*field)
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return qint64(counters.*field / 1024);
}

inline qint64 residentKiB()
{
    return memoryKiB(&PROCESS_MEMORY_COUNTERS::WorkingSetSize);
}

// Windows keeps its peak for the process's whole life.
inline bool resetPeak()
{
    return false;
}

inline qint64 peakKiB()
{
    return memoryKiB(&PROCESS_MEMORY_COUNTERS::PeakWorkingSetSize);
}

// Every kernel handle, files and sockets among them.
inline int openFiles()
{
    DWORD handles = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &handles) ? int(handles) : -1;
}
#else
// A field of /proc/self/status in KiB, e.g. "VmRSS" or "VmHWM"; -1 when unknown.
inline qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray label = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(label))
            return line.mid(label.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

inline qint64 residentKiB()
{
    return statusKiB("VmRSS");
}

// Starts the peak (VmHWM) afresh at the present resident size; false if the kernel won't.
inline bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

inline qint64 peakKiB()
{
    return statusKiB("VmHWM");
}

inline int openFiles()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

#endif

} // namespace ProcessProbe
