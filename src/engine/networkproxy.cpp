#include "networkproxy.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>

namespace {
const QString preconnect = QStringLiteral("preconnect-");

// Asked for each request, so a change of the system's settings counts from
// the next one on.
class SystemProxies : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        // Qt asks for a connection opened ahead as "preconnect-https", which
        // no system setting names: it would go direct, and serve no request.
        if (!query.protocolTag().startsWith(preconnect))
            return systemProxyForQuery(query);
        QNetworkProxyQuery asked = query;
        QUrl url = query.url();
        url.setScheme(url.scheme().mid(preconnect.size()));
        asked.setUrl(url);
        return systemProxyForQuery(asked);
    }
};

QList<QNetworkProxy> proxiesFor(const QNetworkAccessManager &network, const QUrl &url)
{
    const QNetworkProxyQuery query(url);
    if (QNetworkProxyFactory *factory = network.proxyFactory())
        return factory->queryProxy(query);
    if (network.proxy().type() == QNetworkProxy::DefaultProxy)
        return QNetworkProxyFactory::proxyForQuery(query);
    return {network.proxy()};
}
} // namespace

void useProxy(QNetworkAccessManager &network, const ProxyChoice &choice)
{
    QString host;
    quint16 port = 0;
    if (choice.mode == ProxyChoice::Mode::Manual && parseProxyAddress(choice.address, &host, &port))
        network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, host, port));
    else if (choice.mode == ProxyChoice::Mode::None)
        network.setProxy(QNetworkProxy::NoProxy);
    else // a manual address that is none too, as the settings file reads it
        network.setProxyFactory(new SystemProxies); // the manager owns it
}

void useSameProxy(QNetworkAccessManager &network, const QNetworkAccessManager &model)
{
    if (dynamic_cast<SystemProxies *>(model.proxyFactory()))
        network.setProxyFactory(new SystemProxies);
    else
        network.setProxy(model.proxy());
}

bool goesThroughProxy(const QNetworkAccessManager &network, const QUrl &url)
{
    const QList<QNetworkProxy> proxies = proxiesFor(network, url);
    if (proxies.isEmpty())
        return false;
    const QNetworkProxy::ProxyType type = proxies.first().type();
    return type != QNetworkProxy::NoProxy && type != QNetworkProxy::DefaultProxy;
}
