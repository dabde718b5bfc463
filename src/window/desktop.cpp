#include "desktop.h"

#include "trace.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

#ifdef Q_OS_WIN
#include <QPointer>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTimer>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <functional>
#endif

namespace {
Desktop *replaced = nullptr;

void openFolderOf(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

#ifndef Q_OS_WIN
// A session bus to ask. Without one, asking would have the D-Bus library
// start a bus of its own that outlives the program.
bool sessionBusThere()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
           (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")));
}

// The reply comes later; a call nobody answers ends in an error, then `failed` runs.
void callAsync(const QDBusMessage &call, std::function<void()> failed)
{
    // Owned by the application: one still waiting as it quits goes with it.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, failed = std::move(failed)] {
                         if (watcher->isError()) {
                             qCDebug(lintavoTrace)
                                 << "桌面服务未响应：" << watcher->error().message();
                             if (failed)
                                 failed();
                         }
                         watcher->deleteLater();
                     });
}
#endif
} // namespace

void Desktop::openFile(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void Desktop::showInFolder(const QString &path)
{
#ifdef Q_OS_WIN
    // Explorer reads what follows "/select," itself, quotes included.
    QProcess explorer;
    explorer.setProgram(QStringLiteral("explorer.exe"));
    explorer.setNativeArguments(
        QStringLiteral("/select,\"%1\"")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
    if (!explorer.startDetached())
        openFolderOf(path);
#else
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()}
         << QString();
    if (sessionBusThere())
        callAsync(call, [path] { openFolderOf(path); });
    else
        openFolderOf(path);
#endif
}

void Desktop::notify(QWidget *window, const QString &summary, const QString &body)
{
#ifdef Q_OS_WIN
    // One icon in the tray for the message, gone a while after it.
    static QPointer<QSystemTrayIcon> tray;
    if (!tray)
        tray = new QSystemTrayIcon(window->windowIcon(), window);
    tray->show();
    tray->showMessage(summary, body, window->windowIcon());
    QTimer::singleShot(15000, tray, &QSystemTrayIcon::hide);
#else
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << window->windowTitle() << 0u << QStringLiteral("lintavo") << summary << body
         << QStringList() << QVariantMap() << -1;
    if (sessionBusThere())
        callAsync(call, {});
#endif
}

Desktop &Desktop::current()
{
    static Desktop real;
    return replaced ? *replaced : real;
}

void Desktop::replace(Desktop *desktop)
{
    replaced = desktop;
}
