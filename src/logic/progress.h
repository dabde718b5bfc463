#pragma once

#include <QtGlobal>

// Percentage of a transfer, truncated toward zero; -1 when the counts give
// none (no known total, or negative counts). Never divides by zero.
qint64 progressPercent(qint64 bytesRead, qint64 totalBytes);
