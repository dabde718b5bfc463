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

void TransferRate::add(qint64 bytes, qint64 atMs)
{
    m_readings.emplace_back(atMs, bytes);
    // The newest reading at least a window old stays, as where the window begins.
    while (m_readings.size() > 2 && m_readings[1].first <= atMs - windowMs)
        m_readings.pop_front();
}

double TransferRate::bytesPerSecond() const
{
    if (m_readings.size() < 2)
        return 0;
    const auto &[fromMs, fromBytes] = m_readings.front();
    const auto &[toMs, toBytes] = m_readings.back();
    return toMs > fromMs ? double(toBytes - fromBytes) * 1000.0 / double(toMs - fromMs) : 0;
}
