#include "shutdownsignals.h"

#include "lintavo.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#ifdef Q_OS_WIN
#include <QSemaphore>
#include <windows.h>
#else
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {
std::function<void()> &shutdownHandler()
{
    static std::function<void()> handler;
    return handler;
}

void closeWindow()
{
    if (shutdownHandler())
        shutdownHandler()();
}

#ifdef Q_OS_WIN
QSemaphore &windowClosed()
{
    static QSemaphore closed;
    return closed;
}

// Runs on a thread of its own, and the process ends when it returns.
BOOL WINAPI consoleEnds(DWORD)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            closeWindow();
            windowClosed().release();
        },
        Qt::QueuedConnection);
    windowClosed().tryAcquire(1, 5000);
    return TRUE;
}

void watchShutdown()
{
    SetConsoleCtrlHandler(consoleEnds, TRUE);
}
#else
int signalPipe[2] = {-1, -1};

// All a signal handler may do: say that it came.
void noteSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void watchShutdown()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(), [] {
        char byte;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
        closeWindow();
    });
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
#endif
} // namespace

void onShutdown(std::function<void()> handler)
{
    const bool first = !shutdownHandler();
    shutdownHandler() = std::move(handler);
    if (!first)
        return;
    watchShutdown();
    // The session manager asks before the session ends (on Windows too).
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(gui, &QGuiApplication::commitDataRequest, gui, [] { closeWindow(); });
}

void closeOnShutdown(QWidget *window)
{
    // No one is there to answer a question: the window closes without one.
    onShutdown([window = QPointer<QWidget>(window)] {
        if (auto *main = qobject_cast<lintavo *>(window))
            main->closeUnattended();
        else if (window)
            window->close();
    });
}
