#pragma once

#include <QtGlobal>

// What the kernel says of this process: resident memory and processor time.
namespace procstats {
qint64 residentBytes(); // VmRSS
qint64 peakBytes();     // VmHWM since the last resetPeak()
// Gives freed heap back and sets the high-water mark to the resident size; false where
// the kernel does not allow it.
bool resetPeak();
double cpuSeconds();    // user + system, all threads
int usableProcessors(); // those this process may run on (taskset)
} // namespace procstats
