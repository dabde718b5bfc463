#pragma once

#include <QString>

// How the mirrors are reached: through the system's proxy settings (the
// environment on Linux, the Internet settings on Windows), directly, or
// through a web proxy the user names as "host:port".
struct ProxyChoice {
    enum class Mode { System, None, Manual };
    Mode mode = Mode::System;
    QString address; // "host:port"; kept while another mode is chosen
};

bool operator==(const ProxyChoice &a, const ProxyChoice &b);
bool operator!=(const ProxyChoice &a, const ProxyChoice &b);

// Why `typed` is no proxy address "host:port" (an IPv6 host in brackets),
// in plain Chinese to show beside it; empty when it is one.
QString proxyAddressProblem(const QString &typed);
// Its host and port, when it is one.
bool parseProxyAddress(const QString &typed, QString *host, quint16 *port);

// The word the settings file keeps a mode as: "system", "none", "manual";
// false for any other.
QString proxyModeName(ProxyChoice::Mode mode);
bool proxyModeNamed(const QString &name, ProxyChoice::Mode *mode);
