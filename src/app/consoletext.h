#pragma once

#include <QString>

// Text for a terminal or whatever reads the program's output: UTF-8 where
// it is redirected, the console's own characters on Windows.
enum class Stream { Output, Error };
void writeText(Stream stream, const QString &text);
// A terminal, not a file or a pipe.
bool isTerminal(Stream stream);

// A Windows program of the window subsystem started from a console has no
// console of its own: it writes to the one it was started from, where its
// output is not redirected. Nothing elsewhere.
void useStartingConsole();
