#pragma once

#include <QString>

// The longest start of `text` whose UTF-8 takes at most `bytes` bytes, in
// whole characters: a file name cut to what a file system takes.
QString fittingStart(const QString &text, int bytes);
