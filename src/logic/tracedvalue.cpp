#include "tracedvalue.h"

#include "utf8length.h"

#include <QRegularExpression>

namespace {
void noteLength(QDebug &debug, qint64 total)
{
    debug.noquote() << QStringLiteral("…（共 %1 字节）").arg(total);
}

// "//user:" and what follows up to the "@" that ends it, "/" and "@" also
// as a page's character references. Masked only in a traced value's first
// kilobyte, so the pattern's scans stay short on any page.
const QString slash = QStringLiteral("(?:/|&#0*47;?|&#[xX]0*2[fF];?|&sol;)");
const QString userThenColon = QStringLiteral("(%1%1[^/?#\\s\"'<>:]*):").arg(slash);
const QString at = QStringLiteral("(?:@|&#0*64;?|&#[xX]0*40;?|&commat;)");
} // namespace

QString maskedPasswords(const QString &text, bool cut)
{
    static const QRegularExpression password(userThenColon + QStringLiteral("[^/?#\\s\"'<>]*") +
                                             at);
    // Where the text was cut, a password may have begun.
    static const QRegularExpression passwordAtEnd(userThenColon +
                                                  QStringLiteral("[^/?\\s\"'<>]*$"));
    QString masked = text;
    masked.replace(password, QStringLiteral("\\1:***@"));
    if (cut)
        masked.replace(passwordAtEnd, QStringLiteral("\\1:***"));
    return masked;
}

TracedBytes traced(const QByteArray &value)
{
    // As Latin-1 each byte is one character, and comes back as it was.
    const bool cut = value.size() > tracedValueBytes;
    const QString kept = QString::fromLatin1(value.left(tracedValueBytes));
    return {maskedPasswords(kept, cut).toLatin1(), value.size(), cut};
}

TracedText traced(const QString &value)
{
    // Four bytes at most per character: a shorter text always fits.
    if (value.size() <= tracedValueBytes / 4)
        return {maskedPasswords(value), value.toUtf8().size(), false};
    const int kept = fittingUtf8Length(value, tracedValueBytes);
    const bool cut = kept < value.size();
    return {maskedPasswords(value.left(kept), cut), value.toUtf8().size(), cut};
}

TracedUrl traced(const QUrl &value)
{
    return {traced(value.toString())};
}

QDebug operator<<(QDebug debug, const TracedBytes &value)
{
    const QDebugStateSaver saver(debug);
    debug << value.kept;
    if (value.cut)
        noteLength(debug, value.total);
    return debug;
}

QDebug operator<<(QDebug debug, const TracedUrl &value)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "QUrl(" << value.text.kept << ')';
    if (value.text.cut)
        noteLength(debug.space(), value.text.total);
    return debug;
}

QDebug operator<<(QDebug debug, const TracedText &value)
{
    const QDebugStateSaver saver(debug);
    debug << value.kept;
    if (value.cut)
        noteLength(debug, value.total);
    return debug;
}
