#pragma once

#include <QString>

// Text for a terminal or whatever reads the program's output: UTF-8 where
// it is redirected, the console's own characters on Windows.
enum class Stream { Output, Error };
void writeText(Stream stream, const QString &text);
// A terminal, not a file or a pipe.
bool isTerminal(Stream stream);
