#pragma once

#include <QMetaType>
#include <QString>

// Why a download failed, in the kinds a person can be told about. The engine
// finds the kind (from the network's error, the HTTP status, the answer and
// the file system); the window words it.
enum class FailureKind {
    Unknown, // the network's own error, none of the others
    HostNotFound,
    ConnectionRefused,
    NoNetwork,
    UntrustedCertificate,
    HttpStatus, // httpStatus says which
    NoAnswer,   // nothing came for `seconds`
    NoPdfElement,
    NotHttpsLink,
    TooManyRedirects,
    InsecureRedirect,
    CutShort,
    NotWholePdf,
    FolderMissing,
    NotPermitted,
    NameTooLong,
    DiskFull,
    CannotWrite,
    ProxyRefused,       // the proxy refused, or could not be reached
    ProxyNeedsPassword, // the proxy asks for a user name and password
};

struct Failure {
    FailureKind kind = FailureKind::Unknown;
    int httpStatus = 0;
    int seconds = 0;
};
Q_DECLARE_METATYPE(Failure)

bool operator==(const Failure &a, const Failure &b);

// The reason in plain Chinese, one or two short sentences, for a box's
// informative text.
QString failureReason(const Failure &failure);
