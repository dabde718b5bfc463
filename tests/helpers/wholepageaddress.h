#pragma once

// What the PDF's address is when the page is read whole: its comments taken
// out, the element the pattern finds first in what is left, then its tag
// parsed by regular expressions. The streaming scanner must agree with this
// however the page is cut.
#include "logic/starttag.h"

#include <QRegExp>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

struct WholePageAddress {
    QString element; // the pattern's match; empty when none
    QString address; // empty when the element is missing or its tag has no usable address
};

// The text without its comments, found by searching for their ends: each
// "<!--" ends at the first "-->" that starts past its "<!" (so "<!-->" and
// "<!--->" end at once) or the first "--!>" after it, else at the page's end.
inline QString withoutComments(const QString &text)
{
    QString left;
    for (int at = 0;;) {
        const int open = text.indexOf(QLatin1String("<!--"), at);
        left += text.midRef(at, open < 0 ? -1 : open - at);
        if (open < 0)
            return left;
        const int dashes = text.indexOf(QLatin1String("-->"), open + 2);
        const int bang = text.indexOf(QLatin1String("--!>"), open + 4);
        const int ends[] = {dashes < 0 ? -1 : dashes + 3, bang < 0 ? -1 : bang + 4};
        if (ends[0] < 0 && ends[1] < 0)
            return left;
        at = ends[0] < 0 ? ends[1] : ends[1] < 0 ? ends[0] : qMin(ends[0], ends[1]);
    }
}

// The first element in `text` (comments already out), its address, and
// where its tag ends: just past its ">", -1 when the text ends inside it.
struct ElementInText {
    QString element;
    QString address;
    int end = -1;
};

inline ElementInText firstElementIn(const QString &text)
{
    const QRegExp pattern(QStringLiteral("<iframe\\s*\\S*\\s*\\S*\\s*\\S*pdf"), Qt::CaseSensitive,
                          QRegExp::RegExp);
    ElementInText result;
    const int start = pattern.indexIn(text);
    if (start < 0)
        return result;
    result.element = pattern.cap(0);
    static const QRegularExpression tagName(QStringLiteral("<iframe[^\\t\\n\\f\\r />]*"));
    static const QRegularExpression separator(QStringLiteral("[\\t\\n\\f\\r /]*"));
    static const QRegularExpression attribute(QStringLiteral(
        "([^\\t\\n\\f\\r />][^\\t\\n\\f\\r />=]*)"
        "(?:[\\t\\n\\f\\r ]*=[\\t\\n\\f\\r ]*(?:\"([^\"]*)\"?|'([^']*)'?|([^\\t\\n\\f\\r >]*)))?"));
    const auto anchored = QRegularExpression::AnchoredMatchOption;
    int at = start +
             tagName.match(text, start, QRegularExpression::NormalMatch, anchored).capturedLength();
    bool haveValue = false;
    QString value;
    for (;;) {
        at += separator.match(text, at, QRegularExpression::NormalMatch, anchored).capturedLength();
        if (at >= text.size())
            return result; // the page ends inside the tag
        if (text.at(at) == QLatin1Char('>'))
            break;
        const QRegularExpressionMatch m =
            attribute.match(text, at, QRegularExpression::NormalMatch, anchored);
        at += m.capturedLength();
        if (!haveValue && m.captured(1).compare(QLatin1String("src"), Qt::CaseInsensitive) == 0 &&
            m.captured(1).toLatin1().toLower() == "src") {
            haveValue = true;
            value = m.captured(2) + m.captured(3) + m.captured(4);
        }
    }
    value.replace(QChar(0), QChar(QChar::ReplacementCharacter));
    result.address = haveValue ? decodeCharacterReferences(value) : QString();
    result.end = at + 1;
    return result;
}

inline WholePageAddress wholePageAddress(const QByteArray &page)
{
    const ElementInText first =
        firstElementIn(withoutComments(QString::fromUtf8(page.constData(), page.size())));
    return {first.element, first.address};
}

// The addresses of the page's first `count` elements, each the first one in
// what follows the tag of the one before; they stop at one without an address.
inline QStringList wholePageAddresses(const QByteArray &page, int count)
{
    QString text = withoutComments(QString::fromUtf8(page.constData(), page.size()));
    QStringList addresses;
    while (addresses.size() < count) {
        const ElementInText next = firstElementIn(text);
        if (next.address.isEmpty())
            break;
        addresses << next.address;
        text = text.mid(next.end);
    }
    return addresses;
}
