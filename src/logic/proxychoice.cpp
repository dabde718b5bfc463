/*
 * Checks and splits a typed "host:port" and turns proxy modes into words and back.
 * proxyAddressProblem runs the tests in order, from empty text to the port, and reports the first
 * that fails; parseProxyAddress relies on it, so both accept the same addresses.
 */
#include "proxychoice.h"

#include <QUrl>

#include <algorithm>

namespace {

bool hasSpaceOrControl(const QString &text)
{
    for (const QChar c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return true;
    return false;
}

// The part before the port's colon; an IPv6 host has colons of its own.
bool splitAddress(const QString &typed, QString *host, QString *port)
{
    // The last colon is the port's: "[::1]:3128" splits into "[::1]" and "3128".
    const int colon = typed.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    *host = typed.left(colon);
    *port = typed.mid(colon + 1);
    // A bracket on one side only is refused.
    if (host->startsWith(QLatin1Char('[')) != host->endsWith(QLatin1Char(']')))
        return false;
    // Without brackets a host may hold no colon: in "::1:3128" nothing tells whether the last
    // group is a port.
    return !host->contains(QLatin1Char(':')) || host->startsWith(QLatin1Char('['));
}

bool usableHost(const QString &host)
{
    if (host.isEmpty() || host.contains(QLatin1Char('/')) || host.contains(QLatin1Char('@')))
        return false;
    QUrl url;
    // QUrl decides what a host is; one it refuses in strict mode leaves the URL without a host,
    // which fails the test below.
    url.setHost(host, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

// 0 for no port: digits alone, as toInt() would also take a sign or a space.
int portNumber(const QString &digits)
{
    // Five digits at most keep toInt() from overflowing; 65536 to 99999 still pass here and become
    // 0 below.
    const bool onlyDigits = !digits.isEmpty() && digits.size() <= 5 &&
                            std::all_of(digits.begin(), digits.end(), [](QChar c) {
                                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                            });
    const int port = onlyDigits ? digits.toInt() : 0;
    return port <= 65535 ? port : 0;
}
} // namespace

bool operator==(const ProxyChoice &a, const ProxyChoice &b)
{
    // The address counts in every mode, so two choices of System with different kept addresses are
    // unequal.
    return a.mode == b.mode && a.address == b.address;
}

bool operator!=(const ProxyChoice &a, const ProxyChoice &b)
{
    return !(a == b);
}

QString proxyAddressProblem(const QString &typed)
{
    if (typed.isEmpty())
        return QStringLiteral("请填写代理的 host:port");
    if (hasSpaceOrControl(typed))
        return QStringLiteral("地址中不能有空格或控制字符");
    QString host;
    QString port;
    if (!splitAddress(typed, &host, &port) || !usableHost(host))
        return QStringLiteral("代理地址须为 host:port，例如 127.0.0.1:3128");
    if (portNumber(port) == 0)
        return QStringLiteral("端口须为 1–65535 之间的数字");
    return {};
}

bool parseProxyAddress(const QString &typed, QString *host, quint16 *port)
{
    QString hostPart;
    QString portPart;
    // The outputs are written only after this test: a refused address leaves the caller's values
    // as they were.
    if (!proxyAddressProblem(typed).isEmpty() || !splitAddress(typed, &hostPart, &portPart))
        return false;
    QUrl url;
    // Read back through QUrl, the host comes out normalised: letters in lower case, an IPv6 host
    // without its brackets.
    url.setHost(hostPart, QUrl::StrictMode);
    *host = url.host();
    *port = quint16(portNumber(portPart));
    return true;
}

QString proxyModeName(ProxyChoice::Mode mode)
{
    switch (mode) {
    case ProxyChoice::Mode::System:
        break;
    case ProxyChoice::Mode::None:
        return QStringLiteral("none");
    case ProxyChoice::Mode::Manual:
        return QStringLiteral("manual");
    }
    return QStringLiteral("system");
}

bool proxyModeNamed(const QString &name, ProxyChoice::Mode *mode)
{
    // Compares with proxyModeName's own words, so reading and writing cannot drift apart. A new
    // mode must be added to this list too, or its word is not recognised.
    for (const auto each :
         {ProxyChoice::Mode::System, ProxyChoice::Mode::None, ProxyChoice::Mode::Manual})
        if (name == proxyModeName(each)) {
            *mode = each;
            return true;
        }
    return false;
}
