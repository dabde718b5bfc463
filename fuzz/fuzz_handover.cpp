// The line a later start hands the running window: whatever comes over the
// socket, the window takes one line of text, bounded, trimmed; and any DOI
// a start sends arrives whole.
#include "fuzzcheck.h"
#include "logic/handover.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray received = fuzzBytes(data, size);
    const auto shown = [&] { return QString::fromLatin1(received.toHex()); };
    const QString doi = handedDoi(received);
    require(!doi.contains(QLatin1Char('\n')), "one line taken", shown);
    require(doi.trimmed() == doi, "no white space around it", shown);
    require(doi.toUtf8().size() <= maxHandOverBytes * 3, "bounded", shown);

    const QString given = QString::fromUtf8(received);
    const QByteArray line = handOverMessage(given);
    require(line.endsWith('\n') && line.count('\n') == 1, "a start sends one line", shown);
    if (line.size() <= maxHandOverBytes) {
        QString expected = given;
        expected.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        require(handedDoi(line) == expected.trimmed(), "what a start sends arrives whole", shown);
    }
    return 0;
}
