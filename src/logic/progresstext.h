#pragma once

#include <QString>
#include <QtGlobal>

// What the progress bar says while a PDF comes, e.g.
// "12.3 / 50.0 MB · 2.1 MB/s · 还需 18 秒": the sizes in the total's unit
// (MB with one decimal from 1 MB on, else whole KB; 1 MB = 1024 KB), then
// the rate and the time left once there is a rate. Empty when no total is
// known: the bar then shows its percentage alone.
QString transferText(qint64 received, qint64 total, double bytesPerSecond);

// The time left, rounded up: "18 秒", "2 分 5 秒", "1 小时 3 分".
QString durationText(qint64 seconds);
