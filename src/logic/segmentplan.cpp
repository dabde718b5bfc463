/*
 * Decides whether a file can be fetched in byte ranges, words the requests, checks the answers and
 * records which bytes arrived. rangeValidator judges the first answer; withOverlap widens a range,
 * rangeHeader writes it and isAskedRange holds the reply against the same bounds. Ranges run from
 * `from` up to but not including `to`. ByteCoverage keeps its ranges sorted and apart, merging
 * those that meet, and its other methods depend on that order.
 */
#include "segmentplan.h"

#include <QList>

#include <algorithm>

namespace {
bool isToken(const QByteArray &value)
{
    return !value.trimmed().isEmpty();
}

// "FROM-LAST/TOTAL" as numbers; false unless all three are plain digits.
bool readContentRange(const QByteArray &value, qint64 *first, qint64 *last, qint64 *total)
{
    const QByteArray trimmed = value.trimmed();
    if (!trimmed.startsWith("bytes "))
        return false;
    const QByteArray rest = trimmed.mid(6).trimmed();
    const int dash = rest.indexOf('-');
    const int slash = rest.indexOf('/');
    // Both numbers around the dash need at least one character, and the slash must come after
    // them.
    if (dash <= 0 || slash <= dash + 1)
        return false;
    const QList<QByteArray> parts = {rest.left(dash), rest.mid(dash + 1, slash - dash - 1),
                                     rest.mid(slash + 1)};
    qint64 *out[] = {first, last, total};
    for (int i = 0; i < 3; ++i) {
        const QByteArray &digits = parts.at(i);
        if (digits.isEmpty() ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        bool ok = false;
        *out[i] = digits.toLongLong(&ok);
        // Digits alone can still be too large for 64 bits. On failure the outputs may be partly
        // written, so they count only when true is returned.
        if (!ok)
            return false;
    }
    return true;
}
} // namespace

QByteArray rangeValidator(const FirstAnswer &answer)
{
    const QByteArray encoding = answer.contentEncoding.trimmed().toLower();
    // An empty result means no ranges. An encoded body rules them out, since offsets would then
    // count encoded bytes and not the file's.
    if (answer.status != 200 || !(encoding.isEmpty() || encoding == "identity") ||
        answer.length < segmentedMinimumLength ||
        answer.acceptRanges.trimmed().toLower() != "bytes")
        return {};
    return versionOf(answer.etag, answer.lastModified);
}

QByteArray versionOf(const QByteArray &etag, const QByteArray &lastModified)
{
    // A weak ETag may not be compared for ranges: only the date is left then.
    const QByteArray strong = etag.trimmed();
    if (isToken(strong) && !strong.startsWith("W/"))
        return strong;
    return isToken(lastModified) ? lastModified.trimmed() : QByteArray();
}

Asked withOverlap(qint64 from, qint64 to, qint64 length)
{
    // Cut to the file's bounds, so the first range does not start below 0 and the last does not
    // pass `length`.
    return {qMax<qint64>(0, from - rangeOverlap), qMin(length, to + rangeOverlap)};
}

QByteArray rangeHeader(qint64 from, qint64 to)
{
    // HTTP names the last byte itself, hence the 1 taken off: 0 to 100 becomes "bytes=0-99".
    return "bytes=" + QByteArray::number(from) + '-' + QByteArray::number(to - 1);
}

bool isAskedRange(int status, const QByteArray &contentEncoding, const QByteArray &contentRange,
                  qint64 from, qint64 to, qint64 total)
{
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    if (status != 206 || !(encoding.isEmpty() || encoding == "identity"))
        return false;
    qint64 first = -1, last = -1, stated = -1;
    // The server may answer with another range than the one asked, and another total means another
    // file; either is refused.
    return readContentRange(contentRange, &first, &last, &stated) && first == from &&
           last == to - 1 && stated == total;
}

bool ByteCoverage::add(qint64 from, qint64 length)
{
    if (length <= 0)
        return true;
    const qint64 to = from + length;
    // The first range that ends at or after `from`: it and those after it may touch.
    auto at = std::lower_bound(m_ranges.begin(), m_ranges.end(), from,
                               [](const Range &r, qint64 value) { return r.to < value; });
    Range merged{from, to};
    auto end = at;
    bool clean = true;
    // Takes in ranges that merely touch: 0–10 and then 10–20 become one 0–20, still clean. Adding
    // 5–20 instead shares bytes 5 to 9 and returns false, though the ranges are merged all the
    // same.
    while (end != m_ranges.end() && end->from <= to) {
        if (end->from < to && end->to > from)
            clean = false;
        merged.from = std::min(merged.from, end->from);
        merged.to = std::max(merged.to, end->to);
        ++end;
    }
    // Taken before the erase, which makes the iterators invalid.
    const int index = int(at - m_ranges.begin());
    m_ranges.erase(at, end);
    m_ranges.insert(index, merged);
    // Once set it stays set through later clean additions, and forgetFrom does not clear it.
    m_overlapped = m_overlapped || !clean;
    return clean;
}

bool ByteCoverage::covers(qint64 from, qint64 to) const
{
    if (to <= from)
        return true;
    // A range that ends at `from` holds no byte asked for, so it is passed over, unlike in add.
    // One range is enough to look at, since ranges that meet were merged.
    auto at = std::lower_bound(m_ranges.begin(), m_ranges.end(), from,
                               [](const Range &r, qint64 value) { return r.to <= value; });
    return at != m_ranges.end() && at->from <= from && at->to >= to;
}

void ByteCoverage::forgetFrom(qint64 from)
{
    // Drops whole ranges from the end, then shortens the one that reaches past `from`: 0–10 and
    // 20–30 with `from` 5 leave 0–5.
    while (!m_ranges.isEmpty() && m_ranges.last().from >= from)
        m_ranges.removeLast();
    if (!m_ranges.isEmpty() && m_ranges.last().to > from)
        m_ranges.last().to = from;
}

qint64 ByteCoverage::covered() const
{
    qint64 sum = 0;
    for (const Range &range : m_ranges)
        sum += range.to - range.from;
    return sum;
}

bool ByteCoverage::isWhole(qint64 length) const
{
    // Bytes that came twice spoil the result even when nothing is missing.
    if (m_overlapped)
        return false;
    if (length == 0)
        return m_ranges.isEmpty();
    // Merging leaves a complete file as a single range, so a second one means a gap.
    return m_ranges.size() == 1 && m_ranges.first().from == 0 && m_ranges.first().to == length;
}
