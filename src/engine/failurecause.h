#pragma once

#include "logic/failure.h"

#include <QNetworkReply>
#include <QString>

// The kind of a failure, from what the engine can see of it: the network's
// error and the HTTP status, or the error of the failed file call.

// The error of a reply that ended with one. An abort the engine did not ask
// for is Qt's transfer timeout: no answer for `timeoutSeconds`. A host not
// found, or an unknown network error, is no network while none is up.
Failure networkFailure(QNetworkReply::NetworkError error, int httpStatus, int timeoutSeconds,
                       bool networkUp);
// The same for a finished reply, with its own timeout and the machine's
// network; its error's words are the detail.
Failure networkFailure(const QNetworkReply &reply);

// True while the machine has a network besides its own loopback.
bool networkIsUp();

// A file call that failed, from the system's error code (errno, or Windows'
// last error), read right after the call; `detail` is its own words.
Failure fileFailure(int systemError, const QString &detail);
// The code of the system call that failed last on this thread.
int lastSystemError();
