// The name offered in the save dialog comes from the page's link: it must
// always be a usable name of one file in the chosen folder.
#include "fuzzcheck.h"
#include "logic/filename.h"
#include "logic/pdfaddress.h"

#include <QUrl>

namespace {
void checkName(const QUrl &link)
{
    const QString name = suggestedFileName(link);
    const auto detail = [&] { return link.toString() + QStringLiteral(" -> ") + name; };
    require(!name.contains(QLatin1Char('/')), "the suggested name has no '/'", detail);
    require(!name.contains(QChar(0)), "the suggested name has no NUL", detail);
    require(!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."),
            "the suggested name names a file", detail);
    require(name.toUtf8().size() <= maxFileNameBytes, "the suggested name fits", detail);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    // The link as given, and as an element's value becomes a link.
    checkName(QUrl(text, QUrl::TolerantMode));
    checkName(pdfAddress(QUrl(QStringLiteral("https://mirror.example/10.1/x")), text));
    return 0;
}
