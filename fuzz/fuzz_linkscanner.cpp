// The article page arrives in chunks cut wherever the network cuts it: the
// element and address found must not depend on the cuts, and must be what
// the whole page gives when it is read at once.
#include "fuzzcheck.h"
#include "pagechunks.h"
#include "wholepageaddress.h"

#include <QList>

namespace {
// Past this the whole-page pattern is too slow to run on every input.
constexpr int referenceLimit = 4096;

// Chunk sizes read from the page's own bytes, so that a saved input replays
// the same cuts; some chunks are empty.
QList<QByteArray> cutByBytes(const QByteArray &page, int maxSize)
{
    QList<int> sizes;
    for (int at = 0, k = 0; at < page.size(); ++k) {
        const auto byte = quint8(page.at(k % page.size()));
        if (byte & 0x10)
            sizes << 0;
        sizes << byte % maxSize + 1;
        at += sizes.last();
    }
    return cutPage(page, sizes);
}

PageScan scan(const QList<QByteArray> &chunks)
{
    const PageScan result = scanChunks(chunks);
    require(result.done, "the scan is done once the page ended");
    return result;
}

int middleOf(const QByteArray &page)
{
    return page.isEmpty() ? 0 : int(qHash(page) % uint(page.size()));
}

QString describe(const char *cut, const PageScan &scan)
{
    return QString::fromLatin1(cut) + QStringLiteral(": found %1, element \"%2\", address \"%3\"")
                                          .arg(scan.found)
                                          .arg(scan.element, scan.address);
}

void requireSame(const PageScan &whole, const PageScan &cut, const char *how)
{
    const auto detail = [&] {
        return describe("whole", whole) + QLatin1Char('\n') + describe(how, cut);
    };
    require(cut.found == whole.found && cut.element == whole.element &&
                cut.address == whole.address,
            "the result does not depend on the chunking", detail);
    // Once the element is met, the rest of the page is not read; how much
    // that is depends on the cuts.
    require(!whole.element.isEmpty() ||
                (cut.abandoned == whole.abandoned && cut.bytesSeen == whole.bytesSeen),
            "without the element, the whole page is read", detail);
}

void requireWellShaped(const PageScan &whole, const QByteArray &page)
{
    const auto detail = [&] { return describe("whole", whole); };
    require(!whole.abandoned && whole.bytesSeen == page.size(), "a small page is read whole",
            detail);
    require(!whole.found || !whole.element.isEmpty(), "found means an element", detail);
    require(whole.found == !whole.address.isEmpty(), "found means an address", detail);
    if (whole.element.isEmpty())
        return;
    require(whole.element.startsWith(QLatin1String("<iframe")) &&
                whole.element.endsWith(QLatin1String("pdf")),
            "the element runs from \"<iframe\" to \"pdf\"", detail);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray page = fuzzBytes(data, size);
    const PageScan whole = scan({page});
    requireWellShaped(whole, page);
    requireSame(whole, scan(cutByBytes(page, 16)), "small chunks");
    requireSame(whole, scan(cutByBytes(page, page.size() <= referenceLimit ? 1 : 512)),
                page.size() <= referenceLimit ? "byte by byte" : "large chunks");
    requireSame(whole, scan(cutInTwo(page, middleOf(page))), "two pieces");
    if (page.size() <= referenceLimit) {
        const WholePageAddress expected = wholePageAddress(page);
        require(whole.element == expected.element && whole.address == expected.address,
                "the element and address are what the whole page gives", [&] {
                    return describe("scanner", whole) + QStringLiteral("\nwhole page: \"") +
                           expected.element + QStringLiteral("\" \"") + expected.address +
                           QLatin1Char('"');
                });
    }
    return 0;
}
