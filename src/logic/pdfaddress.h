#pragma once

#include <QUrl>

// A paper is only ever asked of a host over https: never a local file, a
// data: address or an address without a host.
bool isFetchablePdfAddress(const QUrl &url);
