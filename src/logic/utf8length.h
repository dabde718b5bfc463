#pragma once

#include <QString>

// The length, in characters of `text`, of its longest start that takes at
// most `bytes` bytes in UTF-8; a pair of surrogates is never split.
int fittingUtf8Length(const QString &text, int bytes);
