/*
 * Words the state of a transfer: both sizes, then the rate, then the time left. transferText
 * collects the parts it has numbers for and joins them, leaving the time to durationText.
 */
#include "progresstext.h"

#include <QStringList>

#include <cmath>

namespace {
constexpr double kilobyte = 1024;
constexpr double megabyte = 1024 * 1024;
constexpr double maxSecondsLeft = 100 * 3600;

QString inUnit(qint64 bytes, bool megabytes)
{
    return megabytes ? QString::number(double(bytes) / megabyte, 'f', 1)
                     : QString::number(std::llround(double(bytes) / kilobyte));
}

QString rateText(double bytesPerSecond)
{
    if (bytesPerSecond >= megabyte)
        return QString::number(bytesPerSecond / megabyte, 'f', 1) + QStringLiteral(" MB/s");
    return QString::number(std::llround(bytesPerSecond / kilobyte)) + QStringLiteral(" KB/s");
}
} // namespace

QString durationText(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 秒").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
    // Rounded up to whole minutes before the split, so the minutes never read 60: 7199 seconds
    // make 120 minutes, "2 小时 0 分".
    const qint64 minutes = (seconds + 59) / 60;
    return QStringLiteral("%1 小时 %2 分").arg(minutes / 60).arg(minutes % 60);
}

QString transferText(qint64 received, qint64 total, double bytesPerSecond)
{
    if (total <= 0 || received < 0)
        return QString();
    // The total alone picks the unit for both sizes: 512 KB of 2 MB reads "0.5 / 2.0 MB".
    const bool megabytes = total >= megabyte;
    QStringList parts{inUnit(received, megabytes) + QStringLiteral(" / ") +
                      inUnit(total, megabytes) +
                      (megabytes ? QStringLiteral(" MB") : QStringLiteral(" KB"))};
    if (bytesPerSecond > 0 && std::isfinite(bytesPerSecond)) {
        parts << rateText(bytesPerSecond);
        // Rounded up, so a last fraction of a second shows as 1 and not 0: 1000 bytes at 300 a
        // second give 4. It stays a double until it has passed the limit below, as a tiny rate
        // could give more seconds than a qint64 holds.
        const double left = std::ceil(double(total - received) / bytesPerSecond);
        // Past days, a time left says nothing but that the link is stuck.
        if (received < total && left < maxSecondsLeft)
            parts << QStringLiteral("还需 ") + durationText(qint64(left));
    }
    return parts.join(QStringLiteral(" · "));
}
