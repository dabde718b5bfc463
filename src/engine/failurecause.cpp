#include "failurecause.h"

#include "networkproxy.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QStorageInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
// Below this a write that failed ran out of room rather than hit an error.
constexpr qint64 nearlyFullBytes = 1024 * 1024;

bool nameTooLong(const QFileInfo &file)
{
#ifdef Q_OS_UNIX
    const long most = ::pathconf(QFile::encodeName(file.absolutePath()).constData(), _PC_NAME_MAX);
    return most >= 0 && QFile::encodeName(file.fileName()).size() > most;
#else
    return file.fileName().size() > 255;
#endif
}

bool isProxyError(QNetworkReply::NetworkError error)
{
    return error >= QNetworkReply::ProxyConnectionRefusedError &&
           error <= QNetworkReply::UnknownProxyError;
}

int timeoutSecondsOf(const QNetworkReply &reply)
{
    int ms = reply.request().transferTimeout();
    if (ms <= 0 && reply.manager())
        ms = reply.manager()->transferTimeout();
    return qMax(ms, 0) / 1000;
}
} // namespace

Failure networkFailure(QNetworkReply::NetworkError error, int httpStatus, int timeoutSeconds,
                       bool networkUp, bool throughProxy)
{
    if (error == QNetworkReply::ProxyAuthenticationRequiredError)
        return {FailureKind::ProxyNeedsPassword};
    if (httpStatus >= 400)
        return {FailureKind::HttpStatus, httpStatus};
    if (isProxyError(error) || (throughProxy && error == QNetworkReply::UnknownNetworkError))
        return {FailureKind::ProxyRefused};
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return {networkUp ? FailureKind::HostNotFound : FailureKind::NoNetwork};
    case QNetworkReply::ConnectionRefusedError:
        return {FailureKind::ConnectionRefused};
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return {FailureKind::NoNetwork};
    case QNetworkReply::UnknownNetworkError:
        return {networkUp ? FailureKind::Unknown : FailureKind::NoNetwork};
    case QNetworkReply::SslHandshakeFailedError:
        return {FailureKind::UntrustedCertificate};
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return {FailureKind::NoAnswer, 0, timeoutSeconds};
    case QNetworkReply::RemoteHostClosedError:
        return {FailureKind::CutShort};
    case QNetworkReply::TooManyRedirectsError:
        return {FailureKind::TooManyRedirects};
    case QNetworkReply::InsecureRedirectError:
        return {FailureKind::InsecureRedirect};
    default:
        break;
    }
    if (httpStatus != 0 && (httpStatus < 200 || httpStatus > 299))
        return {FailureKind::HttpStatus, httpStatus};
    return {FailureKind::Unknown};
}

Failure networkFailure(const QNetworkReply &reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool proxied = reply.manager() && goesThroughProxy(*reply.manager(), reply.url());
    return networkFailure(reply.error(), status, timeoutSecondsOf(reply), networkIsUp(), proxied);
}

bool networkIsUp()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) &&
            flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack) && !interface.addressEntries().isEmpty())
            return true;
    }
    return false;
}

Failure writeFailure(const QString &path)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return {FailureKind::FolderMissing};
    if (nameTooLong(file))
        return {FailureKind::NameTooLong};
    // The file is written beside the path, in the folder, before it replaces one there.
    if (!folder.isWritable() || (file.exists() && !file.isWritable()))
        return {FailureKind::NotPermitted};
    const QStorageInfo storage(folder.absoluteFilePath());
    if (storage.isValid() && storage.bytesAvailable() < nearlyFullBytes)
        return {FailureKind::DiskFull};
    return {FailureKind::CannotWrite};
}
