#pragma once

#include <QtGlobal>

#include <deque>
#include <utility>

// Percentage of a transfer, truncated toward zero; -1 when the counts give
// none (no known total, or negative counts). Never divides by zero.
qint64 progressPercent(qint64 bytesRead, qint64 totalBytes);

// The rate of a transfer over its last few seconds, from the bytes it had
// at moments along the way.
class TransferRate {
public:
    static constexpr qint64 windowMs = 3000;

    // The transfer had `bytes` in all at `atMs`, a moment on a steady clock.
    void add(qint64 bytes, qint64 atMs);
    // Bytes a second over the last windowMs; 0 until two readings differ in time.
    double bytesPerSecond() const;

private:
    std::deque<std::pair<qint64, qint64>> m_readings; // (moment, bytes), oldest first
};
