#include "doi.h"

#include <QRegularExpression>

QRegExp makeDoiPattern()
{
    return QRegExp(QStringLiteral("^\\d*\\S*/\\S*$"), Qt::CaseSensitive, QRegExp::RegExp);
}

bool isWellFormedDoi(const QString &doi, const QRegExp &pattern)
{
    return pattern.indexIn(doi) == 0;
}

QUrl articlePageUrl(const QString &siteBaseUrl, const QString &doi)
{
    return QUrl(siteBaseUrl + doi, QUrl::TolerantMode);
}

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Qt's own decoding reads any two characters after a "%" as hex digits:
// "%zz" would become a stray byte. Only a "%" and two hex digits is an escape.
QString withEscapesUndone(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (int at = 0; at < bytes.size(); ++at) {
        const bool escape = bytes[at] == '%' && at + 2 < bytes.size() &&
                            hexValue(bytes[at + 1]) >= 0 && hexValue(bytes[at + 2]) >= 0;
        if (escape) {
            out += char(hexValue(bytes[at + 1]) * 16 + hexValue(bytes[at + 2]));
            at += 2;
        } else {
            out += bytes[at];
        }
    }
    return QString::fromUtf8(out);
}

void append(QString &out, uint code)
{
    if (QChar::requiresSurrogates(code)) {
        out += QChar(QChar::highSurrogate(code));
        out += QChar(QChar::lowSurrogate(code));
    } else {
        out += QChar(char16_t(code));
    }
}

// Text as a Chinese input method or a PDF viewer hands it over, read as
// typed in ASCII: full-width forms as their ASCII ones, nothing invisible.
QString readable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const uint code : text.toUcs4()) {
        const QChar::Category category = QChar::category(code);
        if (category == QChar::Other_Format ||
            (category == QChar::Other_Control && !QChar::isSpace(code)))
            continue;
        if (code >= 0xff01 && code <= 0xff5e)
            append(out, code - 0xfee0);
        else if (code == 0x3000)
            out += QLatin1Char(' ');
        else if (code == 0x3002)
            out += QLatin1Char('.');
        else if (code == 0x3001)
            out += QLatin1Char(',');
        else
            append(out, code);
    }
    return out;
}

QString withoutSpaces(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

bool isDoiCharacter(QChar c, bool inAddress)
{
    static const QLatin1String refused("\"',{}|\\^`");
    if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || refused.contains(c))
        return false;
    // In an address the query and the fragment are no part of its path.
    return !inAddress || (c != QLatin1Char('?') && c != QLatin1Char('#'));
}

const QRegularExpression &doiStart()
{
    static const QRegularExpression start(
        QStringLiteral("(?<![A-Za-z0-9.])10\\.[0-9]{4,9}(?:\\.[0-9]+)*(?:/|%2[Ff])"));
    return start;
}

// The DOI stands in a web address when its word has a scheme before it.
bool inWebAddress(const QString &text, int start)
{
    int word = start;
    while (word > 0 && !text[word - 1].isSpace())
        --word;
    return text.midRef(word, start - word).contains(QLatin1String("://"));
}

bool isLineBreak(const QString &text, int at)
{
    const QChar c = text[at];
    if (c == QLatin1Char('\r'))
        return at + 1 >= text.size() || text[at + 1] != QLatin1Char('\n');
    return c == QLatin1Char('\n') || c == QLatin1Char('\v') || c == QLatin1Char('\f') ||
           c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph;
}

// Past the white space at `at`: where the DOI goes on, or -1 where it ends.
// A PDF viewer breaks a long DOI where a line ends, after its punctuation.
int continuation(const QString &text, int at, bool inAddress)
{
    if (at == 0 || at >= text.size() || !text[at].isSpace())
        return -1;
    const QChar last = text[at - 1];
    if (!QStringLiteral(".-_/").contains(last))
        return -1;
    int next = at;
    int breaks = 0;
    for (; next < text.size() && text[next].isSpace(); ++next) {
        if (text[next] == QLatin1Char('\t'))
            return -1;
        breaks += isLineBreak(text, next) ? 1 : 0;
    }
    if (breaks > 1 || next == text.size())
        return -1;
    const QChar first = text[next];
    const bool small = first >= QLatin1Char('a') && first <= QLatin1Char('z');
    const bool digit = first >= QLatin1Char('0') && first <= QLatin1Char('9');
    const bool capital = first >= QLatin1Char('A') && first <= QLatin1Char('Z');
    // After a period a capital starts a sentence.
    if (!(digit || small || (capital && last != QLatin1Char('.'))))
        return -1;
    int end = next;
    while (end < text.size() && isDoiCharacter(text[end], inAddress))
        ++end;
    const QString word = text.mid(next, end - next);
    static const QRegularExpression notOurs(
        QStringLiteral("^(?:[0-9]{1,3}[.)]$|doi:|[A-Za-z][A-Za-z0-9+.-]*://)"),
        QRegularExpression::CaseInsensitiveOption);
    if (notOurs.match(word).hasMatch() || doiStart()
                                              .match(text, next, QRegularExpression::NormalMatch,
                                                     QRegularExpression::AnchoredMatchOption)
                                              .hasMatch())
        return -1;
    return next;
}

int suffixEnd(const QString &text, int at, bool inAddress)
{
    for (;;) {
        while (at < text.size() && isDoiCharacter(text[at], inAddress))
            ++at;
        const int next = continuation(text, at, inAddress);
        if (next < 0)
            return at;
        at = next;
    }
}

QChar openerOf(QChar closer)
{
    switch (closer.unicode()) {
    case ')':
        return QLatin1Char('(');
    case ']':
        return QLatin1Char('[');
    case '>':
        return QLatin1Char('<');
    default:
        return QChar();
    }
}

// What a sentence, a list or brackets around the DOI leave at its end.
QString withoutTrailing(QString doi)
{
    while (!doi.isEmpty()) {
        const QChar last = doi.back();
        const QChar opener = openerOf(last);
        const bool unopened = !opener.isNull() && doi.count(last) > doi.count(opener);
        if (!QStringLiteral(".,;:").contains(last) && !unopened)
            break;
        doi.chop(1);
    }
    return doi;
}

// The DOI as found, without what is not its own; empty when no suffix is left.
QString finished(const QString &found)
{
    const QString doi = withoutTrailing(
        withoutSpaces(readable(withEscapesUndone(withoutTrailing(withoutSpaces(found))))));
    const int slash = doi.indexOf(QLatin1Char('/'));
    return slash >= 0 && slash + 1 < doi.size() ? doi : QString();
}

// What is left of a text with no DOI in it, checked as typed.
QString typedReading(const QString &text)
{
    static const QRegularExpression prefix(
        QStringLiteral("^(?:doi:|https?://(?:dx\\.)?doi\\.org/)"),
        QRegularExpression::CaseInsensitiveOption);
    QString doi = readable(text).trimmed();
    const QRegularExpressionMatch found = prefix.match(doi);
    if (found.hasMatch())
        doi = doi.mid(found.capturedLength()).trimmed();
    doi = withEscapesUndone(doi);
    // Copied from a sentence, it brings the sentence's punctuation along.
    while (doi.endsWith(QLatin1Char('.')) || doi.endsWith(QLatin1Char(',')) ||
           doi.endsWith(QLatin1Char(';')))
        doi.chop(1);
    return doi;
}
} // namespace

QStringList findDois(const QString &text)
{
    const QString readText = readable(text);
    QStringList dois;
    int from = 0;
    for (;;) {
        const QRegularExpressionMatch start = doiStart().match(readText, from);
        if (!start.hasMatch())
            return dois;
        const bool inAddress = inWebAddress(readText, start.capturedStart());
        from = suffixEnd(readText, start.capturedEnd(), inAddress);
        const QString doi =
            finished(readText.mid(start.capturedStart(), from - start.capturedStart()));
        if (!doi.isEmpty())
            dois << doi;
    }
}

QString readDoi(const QString &text)
{
    const QStringList dois = findDois(text);
    return dois.isEmpty() ? typedReading(text) : dois.first();
}

bool isWebAddress(const QString &read)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(read).hasMatch();
}
