// The name offered in the save dialog comes from the page's link: it must
// never carry a folder part.
#include "fuzzcheck.h"
#include "logic/filename.h"
#include "logic/linkscanner.h"

#include <QUrl>

namespace {
void checkName(const QString &link)
{
    const QString name = suggestedFileName(QUrl(link, QUrl::TolerantMode));
    require(!name.contains(QLatin1Char('/')), "the suggested name has no '/'",
            [&] { return link + QStringLiteral(" -> ") + name; });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    // The link as given, and as the page's element becomes a link.
    checkName(text);
    checkName(linkFromElement(text));
    return 0;
}
