// The name offered in the save dialog comes from the page's link: it must
// always be a usable, visible name of one PDF in the chosen folder, on Linux
// and on Windows alike.
#include "fuzzcheck.h"
#include "logic/filename.h"
#include "logic/pdfaddress.h"

#include <QUrl>

#include <cstring>
#include <functional>

namespace {
bool isInvisible(uint code)
{
    const auto category = QChar::category(code);
    return category == QChar::Other_Control || category == QChar::Other_Format ||
           category == QChar::Other_Surrogate || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

// Windows takes a device name whatever its extension, so only the part before the first dot
// counts, without its trailing spaces: "con .pdf" gives "con" and is refused.
bool isDeviceName(const QString &name)
{
    QString first = name.section(QLatin1Char('.'), 0, 0);
    while (!first.isEmpty() && first.back().isSpace())
        first.chop(1);
    // The names sought run from three characters, "NUL", to seven, "CONOUT$". Characters beyond
    // Latin-1 are ruled out before the conversion below, which could not represent them.
    if (first.size() < 3 || first.size() > 7 ||
        std::any_of(first.begin(), first.end(), [](QChar c) { return c.unicode() > 0xff; }))
        return false;
    const QByteArray upper = first.toLatin1().toUpper();
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
        upper == "CONOUT$")
        return true;
    // Latin-1 holds one byte per character, so size 4 means a port name and one more character:
    // "com1.pdf" matches, "com10.pdf" does not.
    return upper.size() == 4 && (upper.startsWith("COM") || upper.startsWith("LPT")) &&
           QByteArray("0123456789\xb9\xb2\xb3").contains(upper[3]);
}

// The order matters: front() below needs the name to be non-empty, and require() aborts before it
// is reached otherwise.
void checkName(const QString &name, const std::function<QString()> &detail)
{
    // The limit is in UTF-8 bytes, not characters; a Chinese character usually takes three.
    require(!name.isEmpty() && name.toUtf8().size() <= maxFileNameBytes,
            "the suggested name names a file and fits", detail);
    // Code points, not UTF-16 units, so that a character stored as a surrogate pair is judged by
    // its own category.
    const QVector<uint> codes = name.toUcs4();
    require(std::none_of(codes.begin(), codes.end(), isInvisible),
            "the suggested name holds no invisible character", detail);
    require(std::none_of(name.begin(), name.end(),
                         [](QChar c) { return QStringLiteral("\\/:*?\"<>|").contains(c); }),
            "the suggested name holds nothing a Windows folder refuses", detail);
    require(!name.startsWith(QLatin1Char('.')) && !name.startsWith(QLatin1Char('-')) &&
                !name.front().isSpace(),
            "the suggested name is not hidden and no option", detail);
    require(name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive),
            "the suggested name ends in .pdf", detail);
    // The check above has shown that the last four characters are the extension. "paper .pdf"
    // leaves "paper " and fails.
    const QString stem = name.chopped(4);
    require(!stem.isEmpty() && !stem.endsWith(QLatin1Char('.')) && !stem.back().isSpace(),
            "no dot or space ends the name before its extension", detail);
    require(!isDeviceName(name), "the suggested name is no device's", detail);
    // Cleaning must be stable: a second pass through safeFileName() may change nothing.
    require(safeFileName(name) == name, "a suggested name is offered as it is", detail);
}

void checkLink(const QUrl &link)
{
    const QString name = suggestedFileName(link);
    checkName(name, [&] { return link.toString() + QStringLiteral(" -> ") + name; });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    // The link as given, and as an element's value becomes a link.
    checkLink(QUrl(text, QUrl::TolerantMode));
    // The page address is fixed, so only the element's value varies.
    checkLink(pdfAddress(QUrl(QStringLiteral("https://mirror.example/10.1/x")), text));
    // Any text at all, as a name: lone surrogates and all.
    QString raw(int(size / 2), Qt::Uninitialized);
    // Copies the bytes straight into UTF-16 units, as decoding would replace lone surrogates. An
    // odd last byte is dropped: 5 bytes fill two units from 4.
    std::memcpy(raw.data(), data, size / 2 * 2);
    const QString name = safeFileName(raw);
    checkName(name, [&] {
        // Shown as hex, since the raw units may not print.
        return QString::fromLatin1(fuzzBytes(data, size).toHex()) + QStringLiteral(" -> ") + name;
    });
    return 0;
}
