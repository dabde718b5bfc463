#include "singlewindow.h"

#include "engine/ownfolder.h"
#include "logic/handover.h"
#include "settings/usersettings.h"
#include "trace.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
constexpr int connectMs = 1000;
constexpr int answerMs = 5000;
constexpr int lockMs = 5000;
constexpr int retryMs = 100;
const QByteArray taken = "ok\n";
const QByteArray leaving = "closing\n";

QString hashOf(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

#ifdef Q_OS_WIN
DWORD sessionId()
{
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return session;
}

// The user a process runs as, as the bytes of its security identifier.
QByteArray userOf(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(int(size), '\0');
    QByteArray user;
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const PSID sid = reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid;
        user = QByteArray(static_cast<const char *>(sid), int(GetLengthSid(sid)));
    }
    CloseHandle(token);
    return user;
}

// Another user may have made a pipe of the same name first: only a server
// running as this user is handed anything.
bool servedByThisUser(const QLocalSocket &socket)
{
    ULONG pid = 0;
    const auto pipe = reinterpret_cast<HANDLE>(socket.socketDescriptor());
    if (!GetNamedPipeServerProcessId(pipe, &pid))
        return false;
    const HANDLE server = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!server)
        return false;
    const QByteArray theirs = userOf(server);
    CloseHandle(server);
    return !theirs.isEmpty() && theirs == userOf(GetCurrentProcess());
}

QString lockFolder()
{
    return QDir::tempPath(); // the user's own on Windows
}
#endif

QString serverPlace()
{
    const QString settings = openUserSettings()->fileName();
#ifdef Q_OS_UNIX
    const QString folder = privateFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath());
    return singleWindowServerName(settings, folder);
#else
    return singleWindowServerName(settings, QString());
#endif
}
} // namespace

#ifdef Q_OS_UNIX
QString privateFolder(const QString &runtimeFolder, const QString &tempFolder)
{
    if (!runtimeFolder.isEmpty() && isOwnFolder(runtimeFolder))
        return runtimeFolder;
    const QString own = QDir(tempFolder).filePath(QStringLiteral("lintavo-%1").arg(::geteuid()));
    ::mkdir(QFile::encodeName(own).constData(), 0700); // there already: checked as any other
    return isOwnFolder(own) ? own : QString();
}
#endif

QString singleWindowServerName(const QString &settingsFile, const QString &privateFolder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(privateFolder);
    return QStringLiteral("lintavo-") +
           hashOf(settingsFile + QLatin1Char('|') + QString::number(sessionId()));
#else
    if (privateFolder.isEmpty())
        return {};
    return QDir(privateFolder).filePath(QStringLiteral("lintavo-") + hashOf(settingsFile));
#endif
}

SingleWindow::SingleWindow() : m_name(serverPlace())
{
    if (m_name.isEmpty()) {
        qCDebug(lintavoTrace) << "没有只有本用户能进入的文件夹，不合并窗口";
        return;
    }
#ifdef Q_OS_WIN
    const QString lock = QDir(lockFolder()).filePath(m_name + QStringLiteral(".lock"));
#else
    const QString lock = m_name + QStringLiteral(".lock");
#endif
    m_lock = std::make_unique<QLockFile>(lock);
}

SingleWindow::~SingleWindow() = default;

bool SingleWindow::handOver(const QString &doi)
{
    if (m_name.isEmpty())
        return false;
    // Two starts at once: the second looks once the first listens. A lock
    // left by a start that died is taken over by QLockFile.
    m_lock->tryLock(lockMs);
    const QDeadlineTimer closing(lockMs);
    for (;;) {
        const QByteArray answer = ask(doi);
        m_silentServer = answer.isNull();
        if (answer == taken)
            return true;
        // A window on its way out: this start is the window once it has gone.
        if (answer != leaving || closing.hasExpired())
            return false;
        QThread::msleep(retryMs);
    }
}

QByteArray SingleWindow::ask(const QString &doi) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(connectMs))
        return QByteArray(""); // no one there
#ifdef Q_OS_WIN
    if (!servedByThisUser(socket))
        return QByteArray("");
    // The window was started by the user just now: it may come to the front.
    AllowSetForegroundWindow(ASFW_ANY);
#endif
    socket.write(handOverMessage(doi));
    if (!socket.waitForBytesWritten(answerMs))
        return {};
    while (!socket.canReadLine() && socket.waitForReadyRead(answerMs)) {
    }
    return socket.canReadLine() ? socket.readLine() : QByteArray();
}

void SingleWindow::listen(Arrived arrived)
{
    if (m_name.isEmpty())
        return;
    m_arrived = std::move(arrived);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleWindow::takeConnection);
    bool listening = m_server->listen(m_name);
    // What a window that crashed left: nothing answered there, so it can go.
    if (!listening && !m_silentServer &&
        m_server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(m_name);
        listening = m_server->listen(m_name);
    }
    if (listening)
        qCDebug(lintavoTrace) << "本窗口接收以后的启动交来的Doi：" << m_server->fullServerName();
    else
        qCDebug(lintavoTrace) << "无法接收以后的启动：" << m_server->errorString();
    if (m_lock)
        m_lock->unlock();
}

void SingleWindow::takeConnection()
{
    while (QLocalSocket *start = m_server->nextPendingConnection()) {
        // One that never says its DOI is not waited for long.
        QTimer::singleShot(answerMs, start, &QLocalSocket::abort);
        connect(start, &QLocalSocket::disconnected, start, &QObject::deleteLater);
        connect(start, &QLocalSocket::readyRead, this, [this, start] {
            if (!start->canReadLine()) {
                if (start->bytesAvailable() > maxHandOverBytes)
                    start->abort();
                return;
            }
            const QString doi = handedDoi(start->readLine(maxHandOverBytes + 1));
            start->write(m_arrived(doi) ? taken : leaving);
            start->flush();
            start->disconnectFromServer();
        });
    }
}
