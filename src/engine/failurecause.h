#pragma once

#include "logic/failure.h"

#include <QNetworkReply>
#include <QString>

// The kind of a failure, from what the engine can see of it: the network's
// error and the HTTP status, or the file system at the path.

// The error of a reply that ended with one. An abort the engine did not ask
// for is Qt's transfer timeout: no answer for `timeoutSeconds`. A host not
// found, or an unknown network error, is no network while none is up. Through
// a proxy, an unknown error is the proxy's: Qt reports its refusals so.
Failure networkFailure(QNetworkReply::NetworkError error, int httpStatus, int timeoutSeconds,
                       bool networkUp, bool throughProxy = false);
// The same for a finished reply, with its own timeout, the machine's network
// and its manager's proxy.
Failure networkFailure(const QNetworkReply &reply);

// True while the machine has a network besides its own loopback.
bool networkIsUp();

// Why a file could not be made or written at `path`, as far as its folder,
// the file and the disk tell.
Failure writeFailure(const QString &path);
