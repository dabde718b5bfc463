/*
 * Sorts what went wrong, a reply's network error or a file call's system code, into a Failure with
 * a kind. For a finished reply, one overload collects the status, the timeout and the state of the
 * network and hands them to the other, which decides from those values alone. File errors go
 * through a table for each platform instead. Nothing is kept between calls, so a system code has
 * to be fetched before another call replaces it.
 */
#include "failurecause.h"

#include <QNetworkAccessManager>
#include <QNetworkInterface>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#endif

namespace {
int timeoutSecondsOf(const QNetworkReply &reply)
{
    // The request's own timeout wins; the manager's stands in when it is zero or less. Division
    // drops the fraction: 1500 ms is reported as 1 second, 900 ms as 0.
    int ms = reply.request().transferTimeout();
    if (ms <= 0 && reply.manager())
        ms = reply.manager()->transferTimeout();
    return qMax(ms, 0) / 1000;
}

FailureKind fileFailureKind(int code)
{
#ifdef Q_OS_WIN
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return FailureKind::FolderMissing;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
        return FailureKind::NotPermitted;
    case ERROR_FILENAME_EXCED_RANGE:
        return FailureKind::NameTooLong;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FailureKind::DiskFull;
    }
#else
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        return FailureKind::FolderMissing;
    case EACCES:
    case EPERM:
    case EROFS:
        return FailureKind::NotPermitted;
    case ENAMETOOLONG:
        return FailureKind::NameTooLong;
    case ENOSPC:
    case EDQUOT:
        return FailureKind::DiskFull;
    }
#endif
    return FailureKind::CannotWrite;
}
} // namespace

Failure networkFailure(QNetworkReply::NetworkError error, int httpStatus, int timeoutSeconds,
                       bool networkUp)
{
    // Checked before the error, so a 503 whose connection also broke off is reported as HttpStatus
    // 503 and not as CutShort.
    if (httpStatus >= 400)
        return {FailureKind::HttpStatus, httpStatus};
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
    // Reached only by errors without a case above. Zero means no status came; a 304 is reported as
    // HttpStatus, while a 200 falls through to Unknown.
    if (httpStatus != 0 && (httpStatus < 200 || httpStatus > 299))
        return {FailureKind::HttpStatus, httpStatus};
    return {FailureKind::Unknown};
}

Failure networkFailure(const QNetworkReply &reply)
{
    // Without an HTTP answer the attribute is an invalid QVariant, which toInt() turns into 0.
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    Failure failure = networkFailure(reply.error(), status, timeoutSecondsOf(reply), networkIsUp());
    failure.detail = reply.errorString();
    return failure;
}

bool networkIsUp()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &each : interfaces) {
        const auto flags = each.flags();
        // Loopback is left out because it is up on an offline machine too. True means an interface
        // has an address, not that the internet can be reached through it.
        if (flags.testFlag(QNetworkInterface::IsUp) &&
            flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack) && !each.addressEntries().isEmpty())
            return true;
    }
    return false;
}

Failure fileFailure(int systemError, const QString &detail)
{
    return {fileFailureKind(systemError), 0, 0, detail};
}

int lastSystemError()
{
#ifdef Q_OS_WIN
    return int(GetLastError());
#else
    return errno;
#endif
}
