#include "procstats.h"

#include "processprobe.h"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>

namespace procstats {
qint64 residentBytes()
{
    return ProcessProbe::residentKiB() * 1024;
}

qint64 peakBytes()
{
    return ProcessProbe::peakKiB() * 1024;
}

bool resetPeak()
{
    // Freed heap still counts as resident; without this a past run's high
    // water would hide the next one's growth.
    malloc_trim(0);
    return ProcessProbe::resetPeak();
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
