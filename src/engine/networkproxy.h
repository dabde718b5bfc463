#pragma once

#include "logic/proxychoice.h"

class QNetworkAccessManager;
class QUrl;

// Makes `network` reach the mirrors as `choice` says: through Qt's system
// proxy factory (the environment on Linux, WinINET's settings and PAC on
// Windows), directly, or through the web proxy named.
void useProxy(QNetworkAccessManager &network, const ProxyChoice &choice);

// Makes `network` reach them as `model` does: a request with a manager of
// its own goes the same way as the rest.
void useSameProxy(QNetworkAccessManager &network, const QNetworkAccessManager &model);

// True when `network` asks for `url` through a proxy.
bool goesThroughProxy(const QNetworkAccessManager &network, const QUrl &url);
