/*
 * Turns a link, or a name given by others, into one file name to save under. A link is reduced to
 * its last path segment and decoded. The name then loses unwanted characters, is split into stem
 * and extension, trimmed, compared with device names and cut to length. Each step works on the
 * result of the one before, so their order matters.
 */
#include "filename.h"

#include "utf8length.h"

#include <QStringList>

#include <algorithm>

const QLatin1String fallbackFileName("paper.pdf");

namespace {
// Shown as nothing, or as a line break, or changing how the rest reads.
bool isInvisible(uint code)
{
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Without invisible characters, and without those a Windows folder refuses.
QString readable(const QString &name)
{
    static const QByteArray refused = "\\/:*?\"<>|";
    QString out;
    out.reserve(name.size());
    for (const uint code : name.toUcs4()) {
        if (isInvisible(code))
            continue;
        // The ASCII test must come first: the cast to char would fold U+012F onto 0x2F, the slash,
        // and replace a harmless letter.
        if (code < 128 && refused.contains(char(code))) {
            out += QLatin1Char('_');
        } else if (QChar::requiresSurrogates(code)) {
            out += QChar(QChar::highSurrogate(code));
            out += QChar(QChar::lowSurrogate(code));
        } else {
            out += QChar(char16_t(code));
        }
    }
    return out;
}

bool isLettersOnly(const QString &text)
{
    // all_of holds for an empty range, so without the first test a name with no dot would count as
    // having an extension.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    });
}

bool isTrimmedAtStart(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char('-') || c.isSpace();
}

bool isTrimmedAtEnd(QChar c)
{
    return c == QLatin1Char('.') || c.isSpace();
}

QString trimmedEnd(QString text)
{
    while (!text.isEmpty() && isTrimmedAtEnd(text.back()))
        text.chop(1);
    return text;
}

QString trimmed(const QString &text)
{
    int start = 0;
    while (start < text.size() && isTrimmedAtStart(text[start]))
        ++start;
    return trimmedEnd(text.mid(start));
}

// Windows opens a device for these, whatever follows the first dot. It
// compares them in ASCII upper case.
bool isDeviceName(const QString &stem)
{
    static const QStringList devices = [] {
        QStringList names{QStringLiteral("CON"),    QStringLiteral("PRN"),
                          QStringLiteral("AUX"),    QStringLiteral("NUL"),
                          QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
        for (const QString &port : {QStringLiteral("COM"), QStringLiteral("LPT")})
            for (const QChar digit : QStringLiteral("0123456789¹²³"))
                names << port + digit;
        return names;
    }();
    // Only the part before the first dot counts: "con .tar" gives "con", then "CON", which is in
    // the list.
    QString first = stem.section(QLatin1Char('.'), 0, 0);
    while (!first.isEmpty() && first.back().isSpace())
        first.chop(1);
    for (QChar &c : first)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(char16_t(c.unicode() - 32));
    return devices.contains(first);
}
} // namespace

QString safeFileName(const QString &name)
{
    // "paper.pdf." is a PDF's name too.
    const QString shown = trimmedEnd(readable(name));
    const int dot = shown.lastIndexOf(QLatin1Char('.'));
    const QString last = dot < 0 ? QString() : shown.mid(dot + 1);
    const bool hasExtension = isLettersOnly(last);
    const QString extension =
        hasExtension && last.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0
            ? last
            : QStringLiteral("pdf");
    // Only the last part is split off, so "a.tar.gz" has the stem "a.tar" and becomes "a.tar.pdf".
    QString stem = trimmed(hasExtension ? shown.left(dot) : shown);
    // Both "..." and ".pdf" end here, with nothing left before the extension.
    if (stem.isEmpty())
        return fallbackFileName;
    // Done before the cut below, so that the added "_" counts towards the length.
    if (isDeviceName(stem))
        stem.prepend(QLatin1Char('_'));
    // The dot and the three bytes of the extension leave 255 - 1 - 3 = 251 bytes for the stem.
    const int room = maxFileNameBytes - 1 - extension.toUtf8().size();
    // Trimmed once more because the cut can leave a dot or white space at the stem's new end.
    return trimmedEnd(stem.left(fittingUtf8Length(stem, room))) + QLatin1Char('.') + extension;
}

QString suggestedFileName(const QUrl &pdfUrl)
{
    // Split while still encoded, so that "%2F" does not act as a separator: "a/b%2Fc.pdf" gives
    // the segment "b%2Fc.pdf" and in the end "b_c.pdf".
    const QString path = pdfUrl.path(QUrl::FullyEncoded);
    const QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return safeFileName(QUrl::fromPercentEncoding(segment.toUtf8()));
}
