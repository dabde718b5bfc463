#pragma once

#include <QMetaType>
#include <QString>

// Why a download failed, in the kinds a person can be told about. The engine
// finds the kind where the failure happens (the network's error, the HTTP
// status, the answer, the failed file call); logic/failure.cpp words it.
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
    NoDoi,        // nothing was given
    NotADoi,      // what was given is no DOI
    SiteNotSetUp, // the mirror is still an example address
    NoPathChosen, // the save dialog was cancelled
    Superseded,   // a newer download writes the same file
    Stopped,      // the user stopped it
};

// One failure from where it happened to whoever tells it: the kind, the
// numbers its words need, and the failed call's own words for the trace.
struct Failure {
    FailureKind kind = FailureKind::Unknown;
    int httpStatus = 0;
    int seconds = 0;
    QString detail = {};
};
Q_DECLARE_METATYPE(Failure)

// The same failure to tell: the detail, the network's or the system's own
// words, may differ.
bool operator==(const Failure &a, const Failure &b);

// Whether another mirror may have the paper where this one failed: yes for
// the mirror's own faults and its not having it, no for the user's file
// system, a DOI that is none, the user's own choice or no network at all.
bool mayBeOnAnotherMirror(const Failure &failure);

// A failure of the place the paper goes, not of the mirror.
bool isFileFailure(const Failure &failure);

// The reason in plain Chinese, one or two short sentences, for a box's
// informative text.
QString failureReason(const Failure &failure);
