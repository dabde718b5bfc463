/*
 * Cuts long values down for the debug trace and streams them with a note of their full size. The
 * traced overloads do the cutting and record the whole length in bytes; the stream operators add
 * the note only when something was left out.
 */
#include "tracedvalue.h"

#include "utf8length.h"

namespace {
// noquote stays set on the stream passed in, so callers hold a QDebugStateSaver to restore it.
void noteLength(QDebug &debug, qint64 total)
{
    debug.noquote() << QStringLiteral("…（共 %1 字节）").arg(total);
}
} // namespace

TracedBytes traced(const QByteArray &value)
{
    return {value.left(tracedValueBytes), value.size()};
}

TracedText traced(const QString &value)
{
    // Four bytes at most per character: a shorter text always fits.
    if (value.size() <= tracedValueBytes / 4)
        return {value, value.toUtf8().size(), false};
    // Counted in characters of the text, though the limit is in bytes; the total below is in
    // bytes.
    const int kept = fittingUtf8Length(value, tracedValueBytes);
    return {value.left(kept), value.toUtf8().size(), kept < value.size()};
}

TracedUrl traced(const QUrl &value)
{
    return {value, traced(value.toString())};
}

QDebug operator<<(QDebug debug, const TracedBytes &value)
{
    const QDebugStateSaver saver(debug);
    debug << value.kept;
    if (value.kept.size() < value.total)
        noteLength(debug, value.total);
    return debug;
}

QDebug operator<<(QDebug debug, const TracedUrl &value)
{
    if (!value.text.cut)
        return debug << value.url;
    const QDebugStateSaver saver(debug);
    debug.nospace() << "QUrl(" << value.text.kept << ')';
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
