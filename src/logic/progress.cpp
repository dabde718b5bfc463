#include "progress.h"

#include <limits>

qint64 progressPercent(qint64 bytesRead, qint64 totalBytes)
{
    if (totalBytes <= 0 || bytesRead < 0)
        return -1;
    if (bytesRead <= std::numeric_limits<qint64>::max() / 100)
        return bytesRead * 100 / totalBytes;
#ifdef __SIZEOF_INT128__
    // Past 92 PB, 100 × bytesRead no longer fits in 64 bits.
    __extension__ typedef __int128 Wide;
    return qint64(Wide(bytesRead) * 100 / totalBytes);
#else
    return bytesRead / (totalBytes / 100); // the total is then huge: no zero divisor
#endif
}
