// DOIs read out of any text, as pasted into the field or a reading list:
// each one found must pass the DOI check as it stands, must be found again
// alone and between quotes, and the reading must not depend on invisible
// characters, full-width forms or where a text is cut between two blocks.
#include "fuzzcheck.h"
#include "logic/doi.h"

#include <QStringList>

#include <algorithm>

namespace {
QString shown(const QStringList &dois)
{
    return dois.join(QStringLiteral(" | "));
}

// Made only of what a DOI is read from: its escapes may have given anything.
bool isPlainAscii(const QString &doi)
{
    static const QLatin1String refused("\"',{}|\\^`%");
    return std::all_of(doi.begin(), doi.end(), [](QChar c) {
        return c.unicode() > 0x20 && c.unicode() < 0x7f && !refused.contains(c);
    });
}

void checkEach(const QString &text, const QStringList &dois)
{
    static const QRegExp pattern = makeDoiPattern();
    for (const QString &doi : dois) {
        const auto detail = [&] { return text + QStringLiteral(" -> ") + doi; };
        require(doi.startsWith(QLatin1String("10.")), "a DOI starts with 10.", detail);
        require(isWellFormedDoi(doi, pattern), "a DOI found passes the check", detail);
        require(!QStringLiteral(".,;:").contains(doi.back()), "no trailing . , ; : is left",
                detail);
        if (!isPlainAscii(doi))
            continue;
        require(findDois(doi) == QStringList{doi}, "a DOI found is found again alone", detail);
        require(findDois(QStringLiteral("见“") + doi + QStringLiteral("”。")) == QStringList{doi},
                "a DOI found is found again between quotes", detail);
    }
}

// The same text as a Chinese input method in full-width mode types it.
QString fullWidth(const QString &text)
{
    QString wide = text;
    for (QChar &c : wide)
        if (c.unicode() > 0x20 && c.unicode() < 0x7f)
            c = QChar(char16_t(c.unicode() + 0xfee0));
        else if (c == QLatin1Char(' '))
            c = QChar(char16_t(0x3000));
    return wide;
}

QString withInvisibles(const QString &text)
{
    QString marked;
    for (const QChar c : text) {
        marked += c;
        if (!c.isSurrogate())
            marked += QChar(char16_t(0x200b));
    }
    return marked;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QStringList dois = findDois(text);
    const auto detail = [&] { return text + QStringLiteral(" -> ") + shown(dois); };
    checkEach(text, dois);
    if (!dois.isEmpty())
        require(readDoi(text) == dois.first(), "the field reads the first DOI", detail);
    require(findDois(withInvisibles(text)) == dois, "invisible characters change nothing", detail);
    require(findDois(fullWidth(text)) == dois, "full-width forms read as ASCII", detail);
    const QString first = text.left(text.size() / 2);
    const QString second = text.mid(first.size());
    require(findDois(first + QStringLiteral("\n\n") + second) == findDois(first) + findDois(second),
            "a blank line parts two texts' DOIs", detail);
    return 0;
}
