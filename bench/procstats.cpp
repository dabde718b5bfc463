#include "procstats.h"

#include <QByteArray>
#include <QFile>

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>

namespace {
qint64 statusField(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}
} // namespace

namespace procstats {
qint64 residentBytes()
{
    return statusField("VmRSS:");
}

qint64 peakBytes()
{
    return statusField("VmHWM:");
}

bool resetPeak()
{
    // Freed heap still counts as resident; without this a past run's high
    // water would hide the next one's growth.
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}
} // namespace procstats
