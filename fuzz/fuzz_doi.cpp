// The DOI as a person types or pastes it: the check must agree with what it
// promises, the reading of a text with no DOI in it must take off what it
// says it takes off and nothing else, and the article page must stay on the
// mirror whatever is typed. fuzz_doitext reads DOIs out of any text.
#include "fuzzcheck.h"
#include "lintavo_settings.h"
#include "logic/doi.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace {
// States the rule separately from isWellFormedDoi(), so the two can disagree: "10.1/x" passes,
// "10.1/ x" and "10.1" do not.
bool promisedWellFormed(const QString &doi)
{
    return doi.contains(QLatin1Char('/')) &&
           std::none_of(doi.begin(), doi.end(), [](QChar c) { return c.isSpace(); });
}

// Compares the built page with the mirror's own URL part by part, since typed text holding "//",
// "@" or ":" could otherwise move the page to another host, user or port.
void checkPage(const QString &site, const QString &doi)
{
    const QUrl base(site);
    const QUrl page = articlePageUrl(site, doi);
    const auto detail = [&] {
        return site + QLatin1Char(' ') + doi + QStringLiteral(" -> ") + page.toString() +
               QLatin1Char(' ') + page.errorString();
    };
    require(page.scheme() == base.scheme(), "the page keeps the mirror's scheme", detail);
    require(page.host() == base.host(), "the page keeps the mirror's host", detail);
    require(page.port() == base.port(), "the page keeps the mirror's port", detail);
    require(page.userInfo().isEmpty(), "the page names no user", detail);
}

// Tells checkReading() which inputs already carry a prefix, in any letter case.
bool startsWithPrefix(const QString &text)
{
    for (const char *prefix : {"doi:", "http://doi.org/", "https://doi.org/", "http://dx.doi.org/",
                               "https://dx.doi.org/"})
        if (text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    return false;
}

// Read as it is: nothing invisible dropped, no full-width form made ASCII.
bool readsAsIs(const QString &text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        const ushort u = c.unicode();
        return (c.category() == QChar::Other_Control && !c.isSpace()) || c.isSurrogate() ||
               c.category() == QChar::Other_Format || (u >= 0xff01 && u <= 0xff5e) ||
               (u >= 0x3000 && u <= 0x3002);
    });
}

// Read as `doi` is, where the text has no DOI in it either: what is added
// around a text may make one where the text had none ("6." no list number).
bool typedReading(const QString &text, const QString &doi)
{
    return !findDois(text).isEmpty() || readDoi(text) == doi;
}

void checkReading(const QString &text)
{
    if (!findDois(text).isEmpty())
        return;
    const QString doi = readDoi(text);
    const auto detail = [&] { return text + QStringLiteral(" -> ") + doi; };
    require(!doi.endsWith(QLatin1Char('.')) && !doi.endsWith(QLatin1Char(',')) &&
                !doi.endsWith(QLatin1Char(';')),
            "no trailing . , ; is left", detail);
    if (readsAsIs(text) && !startsWithPrefix(text.trimmed()))
        for (const char *around :
             {"doi:", "DOI: ", "https://doi.org/", "HTTP://DX.DOI.ORG/ ", " \t"})
            require(typedReading(QLatin1String(around) + text, doi),
                    "a leading prefix or white space is taken off", detail);
    if (readsAsIs(text) && text == text.trimmed())
        for (const char *after : {".", ",", ";", ".;", " ", "\n"})
            require(typedReading(text + QLatin1String(after), doi),
                    "trailing white space and punctuation are taken off", detail);
    const QString escaped = QString::fromLatin1(QUrl::toPercentEncoding(doi));
    if (!doi.contains(QLatin1Char('%')))
        require(typedReading(escaped, doi), "escapes are undone", detail);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Static, so the pattern and the site list are built once and not for each input.
    static const QRegExp pattern = makeDoiPattern();
    // The last site names a port, so the port check also compares a real number and not just the
    // -1 QUrl gives when there is none.
    static const QStringList sites{QStringLiteral(LINTAVO_SITE_A), QStringLiteral(LINTAVO_SITE_B),
                                   QStringLiteral(LINTAVO_SITE_C),
                                   QStringLiteral("https://127.0.0.1:4443/mirror/")};

    const QString doi = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const bool wellFormed = isWellFormedDoi(doi, pattern);
    require(wellFormed == promisedWellFormed(doi), "well-formed means a '/' and no white space",
            [&] { return doi; });
    // Both the raw text and its reading are tried, so the page may not depend on readDoi() having
    // cleaned the text first.
    for (const QString &site : sites) {
        checkPage(site, doi);
        checkPage(site, readDoi(doi));
    }
    checkReading(doi);
    return 0;
}
