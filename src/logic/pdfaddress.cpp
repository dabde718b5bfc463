#include "pdfaddress.h"

bool isFetchablePdfAddress(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}
