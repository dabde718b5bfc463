#pragma once

#include <QByteArray>
#include <QString>

// What a later start hands the window already running: its DOI on one line.
// Bounded, so that a start that never ends its line is not read for ever.
constexpr qint64 maxHandOverBytes = 8 * 1024;

// The line a start sends for `doi`; a line break in it would cut it short,
// so each becomes a space and the DOI check later refuses it whole.
QByteArray handOverMessage(const QString &doi);

// The DOI in a line the window received (its end included or not): the text
// before the first line break, UTF-8, without white space around it, of
// maxHandOverBytes at most.
QString handedDoi(const QByteArray &line);
