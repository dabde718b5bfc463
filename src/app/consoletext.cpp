/*
 * Writes program text to standard output or standard error and tells whether either is a terminal;
 * on Windows each write picks between the console and a redirected stream.
 */
#include "consoletext.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
namespace {
HANDLE handleOf(Stream stream)
{
    return GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}
} // namespace
#endif

void writeText(Stream stream, const QString &text)
{
#ifdef Q_OS_WIN
    const HANDLE handle = handleOf(stream);
    DWORD mode = 0;
    DWORD written = 0;
    // GetConsoleMode() succeeds only on a console handle, so its failure marks a file or pipe,
    // which gets UTF-8 bytes rather than UTF-16.
    if (GetConsoleMode(handle, &mode)) {
        WriteConsoleW(handle, text.utf16(), DWORD(text.size()), &written, nullptr);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
#else
    FILE *file = stream == Stream::Output ? stdout : stderr;
    std::fputs(text.toUtf8().constData(), file);
    // Redirected output is buffered in full; unflushed text could land after later error text.
    std::fflush(file);
#endif
}

bool isTerminal(Stream stream)
{
#ifdef Q_OS_WIN
    DWORD mode = 0;
    return GetConsoleMode(handleOf(stream), &mode) != 0;
#else
    return ::isatty(stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
#endif
}
