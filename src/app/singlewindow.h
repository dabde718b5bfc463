#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

// One window for each user: a later start (a doi: link, the desktop entry,
// the Start menu) hands its DOI to the window already running, which takes
// it and comes to the front, and ends; with none running it becomes that
// window. The starts meet at a local server only the user can reach: on Unix
// a socket in a folder only the user may enter ($XDG_RUNTIME_DIR, else one
// of the user's own in the temporary folder); on Windows a named pipe open to
// the user alone, in the user's session, and trusted only when the process
// behind it runs as the same user. Its name comes from the user's settings
// file, so that each set of settings has its window.
class SingleWindow : public QObject {
public:
    SingleWindow();
    ~SingleWindow() override;

    // True when a running window took `doi` (empty: none given): this start
    // is to end. False when none answered; the start goes on as the window.
    bool handOver(const QString &doi);
    // Becomes the window later starts reach; `arrived` gets each DOI they
    // hand over, and says whether the window took it: not while it closes,
    // and the start then waits to be the window itself.
    using Arrived = std::function<bool(const QString &)>;
    void listen(Arrived arrived);

private:
    // What the running window answers: "ok\n", "closing\n"; empty when none
    // is there, null when one is there but does not answer.
    QByteArray ask(const QString &doi) const;
    void takeConnection();

    QString m_name;                    // empty: no place only the user can reach, no single window
    std::unique_ptr<QLockFile> m_lock; // one start at a time between looking and listening
    bool m_silentServer = false;       // one is there but did not answer: left alone
    QLocalServer *m_server = nullptr;  // a child
    Arrived m_arrived;
};

// The server's name for the settings file at `settingsFile`: on Unix a path
// in `privateFolder` (empty when there is none), on Windows a pipe's name.
QString singleWindowServerName(const QString &settingsFile, const QString &privateFolder);

#ifdef Q_OS_UNIX
// A folder only this user may enter: `runtimeFolder` when it is one (a
// folder, not a link, the user's, closed to everyone else), else
// lintavo-<uid> in `tempFolder`, made so when missing; empty when neither
// can be trusted (another user made it, or opened it).
QString privateFolder(const QString &runtimeFolder, const QString &tempFolder);
#endif
