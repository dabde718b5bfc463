// What a mirror says of ranges, and the plan made of it: a range answer is
// taken only when its Content-Range is the one asked, a version is compared
// only by a strong validator, the planner cuts only within the file, and
// the written bytes are counted exactly.
#include "fuzzcheck.h"
#include "logic/segmentplan.h"
#include "logic/segmentplanner.h"

#include <QRegularExpression>
#include <QVector>

#include <bitset>

namespace {
// Reads the fuzzer's bytes as numbers and texts, in turn.
class Input {
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    // Takes up to the given count of bytes, the first the most significant: 01 02 read as two
    // gives 258. Once the input runs out it returns what it has so far, 0 for nothing, so callers
    // need no test first.
    quint64 number(int bytes)
    {
        quint64 value = 0;
        for (int i = 0; i < bytes && m_at < m_size; ++i)
            value = value << 8 | m_data[m_at++];
        return value;
    }
    // One byte gives the length, 0 to 47, then that many bytes are copied out, fewer when the
    // input ends first.
    QByteArray text()
    {
        const int length = int(number(1) % 48);
        const int taken = int(qMin<size_t>(size_t(length), m_size - m_at));
        const QByteArray out(reinterpret_cast<const char *>(m_data + m_at), taken);
        m_at += size_t(taken);
        return out;
    }
    bool empty() const { return m_at >= m_size; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The Content-Range the answer must carry, read another way; white space
// as Qt's byte arrays take it.
bool saysAsked(const QByteArray &contentRange, qint64 from, qint64 to, qint64 total)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+)-(\\d+)/(\\d+)$"));
    const QByteArray trimmed = contentRange.trimmed();
    if (!trimmed.startsWith("bytes "))
        return false;
    // Each byte one character, a NUL too: QString::fromLatin1(QByteArray) would stop there.
    const QByteArray rest = trimmed.mid(6).trimmed();
    const QRegularExpressionMatch match =
        form.match(QString::fromLatin1(rest.constData(), rest.size()));
    // A number too big for qint64 converts to 0, so without these flags a range of overlong digits
    // would pass for one that starts at 0.
    bool ok[3] = {};
    return match.hasMatch() && match.captured(1).toLongLong(&ok[0]) == from &&
           match.captured(2).toLongLong(&ok[1]) == to - 1 &&
           match.captured(3).toLongLong(&ok[2]) == total && ok[0] && ok[1] && ok[2];
}

void checkRangeAnswer(Input &in)
{
    // from lies below total, and to, the first byte after the range, is at most total. With total
    // 10, from 7 and a third number of 5, to is 7 + 1 + 5 % 3 = 10.
    const qint64 total = qint64(in.number(5)) + 1;
    const qint64 from = qint64(in.number(5)) % total;
    const qint64 to = from + 1 + qint64(in.number(5)) % (total - from);
    const QByteArray contentRange = in.text();
    const QByteArray encoding = in.text();
    const auto shown = [&] {
        return QStringLiteral("%1-%2/%3 %4 %5")
            .arg(from)
            .arg(to)
            .arg(total)
            .arg(QString::fromLatin1(contentRange.toHex()), QString::fromLatin1(encoding.toHex()));
    };
    require(isAskedRange(206, {}, contentRange, from, to, total) ==
                saysAsked(contentRange, from, to, total),
            "a range taken exactly when it says the one asked", shown);
    // Random text seldom spells the right range, so it is built here. The header names the last
    // byte, not the one after: 0 to 100 of 500 gives "bytes 0-99/500".
    const QByteArray exact = "bytes " + QByteArray::number(from) + '-' +
                             QByteArray::number(to - 1) + '/' + QByteArray::number(total);
    require(isAskedRange(206, "identity", exact, from, to, total), "the asked range taken", shown);
    require(!isAskedRange(200, {}, exact, from, to, total), "only a 206 is a range", shown);
    const QByteArray coding = encoding.trimmed().toLower();
    if (!coding.isEmpty() && coding != "identity")
        require(!isAskedRange(206, encoding, exact, from, to, total), "no encoded range taken",
                shown);
}

void checkValidator(Input &in)
{
    FirstAnswer answer;
    // An odd byte gives 200 outright, so that many inputs get past the status; an even one takes
    // whatever two bytes say.
    answer.status = int(in.number(1)) % 2 ? 200 : int(in.number(2));
    answer.length = qint64(in.number(4)) * 64;
    answer.acceptRanges = in.number(1) % 2 ? QByteArray("bytes") : in.text();
    answer.contentEncoding = in.text();
    answer.etag = in.text();
    answer.lastModified = in.text();
    const QByteArray validator = rangeValidator(answer);
    const auto shown = [&] {
        return QString::fromLatin1(answer.etag.toHex() + ' ' + answer.lastModified.toHex() + ' ' +
                                   answer.acceptRanges.toHex());
    };
    // Giving no validator is accepted for any headers: the checks below only bound when one may be
    // given and what it may be.
    if (validator.isEmpty())
        return;
    require(answer.status == 200 && answer.length >= segmentedMinimumLength &&
                answer.acceptRanges.trimmed().toLower() == "bytes",
            "ranges only of a whole, long answer that accepts them", shown);
    require(validator == answer.etag.trimmed() || validator == answer.lastModified.trimmed(),
            "the validator is the answer's own", shown);
    // A date is a date, whatever it reads.
    if (validator != answer.lastModified.trimmed())
        require(!validator.startsWith("W/"), "never a weak ETag", shown);
}

void checkPlan(Input &in)
{
    // A file, its first stream, and the planner fed moments as the input
    // says the streams move; what it asks must fit the streams it has.
    const qint64 length = segmentedMinimumLength + qint64(in.number(4));
    SegmentPlanner planner(1 + qint64(in.number(2) % 1000));
    QVector<StreamView> streams{{0, length, 0, true, true, true}};
    qint64 ms = 0;
    const auto shown = [&] {
        return QStringLiteral("%1 streams at %2 ms").arg(streams.size()).arg(ms);
    };
    while (!in.empty() && !planner.isDone()) {
        // Each round reads at least this byte, so the loop ends with the input at the latest. Time
        // moves on by 1 to 2551 ms and never stands still.
        ms += 1 + qint64(in.number(1)) * 10;
        for (StreamView &stream : streams) {
            const qint64 step = qMin(stream.end - stream.next, qint64(in.number(3)));
            stream.next += step;
            stream.written += step;
            // A stream stops when it has nothing left, or by chance with bytes still to come, and
            // may run again in a later round.
            stream.running = stream.next < stream.end && in.number(1) % 16 != 0;
            stream.answered = stream.answered || in.number(1) % 2 == 0;
        }
        const PlanStep step = planner.next(ms, streams);
        if (step.withdraw) {
            streams.resize(1);
            continue;
        }
        for (const Cut &cut : step.cuts) {
            // streams grows inside this loop, so a cut is held against the streams as earlier cuts
            // of the same step left them, and may name one they added.
            require(cut.stream >= 0 && cut.stream < streams.size(), "a cut from a stream there",
                    shown);
            require(cut.from >= 0 && cut.from < cut.to && cut.to <= length, "a cut within the file",
                    shown);
            // The cut takes the tail: a stream ending at 1000 and cut from 600 now ends at 600.
            // qMin keeps a cut that starts beyond the end from lengthening the stream.
            streams[cut.stream].end = qMin(streams[cut.stream].end, cut.from);
            streams.append({cut.from, cut.to, 0, true, false, true});
        }
    }
}

void checkCoverage(Input &in)
{
    constexpr int length = 512;
    std::bitset<length> written;
    bool overlapped = false;
    ByteCoverage coverage;
    while (!in.empty()) {
        const int from = int(in.number(2) % length);
        if (in.number(1) % 5 == 0) {
            // Forgetting clears the bits but not overlapped: an overlap must still be reported
            // after its bytes are forgotten.
            coverage.forgetFrom(from);
            for (int i = from; i < length; ++i)
                written.reset(size_t(i));
            continue;
        }
        // Keeps the piece within the 512 bytes: from 510 leaves sizes 0 to 2. An empty piece
        // touches no bit and counts as clean.
        const int size = int(in.number(1)) % (length - from + 1);
        bool clean = true;
        for (int i = from; i < from + size; ++i) {
            clean = clean && !written.test(size_t(i));
            written.set(size_t(i));
        }
        overlapped = overlapped || !clean;
        require(coverage.add(from, size) == clean, "an overlap told where it is one");
    }
    require(coverage.covered() == qint64(written.count()), "what was written counted once");
    require(coverage.overlapped() == overlapped, "an overlap remembered");
    // The unbroken run from byte 0. Bytes 0 to 9 and 20 to 29 give 10 against a count of 20, so
    // isWhole(10) must be false; with nothing written, isWhole(0) must be true.
    int whole = 0;
    while (whole < length && written.test(size_t(whole)))
        ++whole;
    const bool exactly = !overlapped && qint64(written.count()) == whole;
    require(coverage.isWhole(whole) == exactly, "whole exactly when each byte came once");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The checks draw from one Input in turn, so a change in what one reads shifts what saved
    // inputs mean to those after it. checkCoverage gets bytes only when the planner is done before
    // they run out.
    Input in(data, size);
    checkRangeAnswer(in);
    checkValidator(in);
    checkPlan(in);
    checkCoverage(in);
    return 0;
}
