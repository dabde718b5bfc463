// A mirror's answer read by the engine itself: whatever the bytes, read the
// same in any pieces, a body never longer than what came, a stated length
// kept to, and a closed connection always an end or a break.
#include "fuzzcheck.h"
#include "logic/httpanswer.h"

namespace {
struct Read {
    HttpAnswer::State state;
    QByteArray body;
    int status;
    bool hasHead;
    qint64 stated;
};

Read readInPieces(const QByteArray &sent, int piece, bool close)
{
    HttpAnswer answer;
    QByteArray body;
    for (int at = 0; at < sent.size(); at += piece)
        body += answer.feed(sent.mid(at, piece));
    if (close)
        answer.closed();
    return {answer.state(), body, answer.status(), answer.hasHead(), answer.statedLength()};
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int piece = 1 + data[0] % 64;
    const bool close = data[0] & 0x80;
    const QByteArray sent = fuzzBytes(data + 1, size - 1);
    const auto shown = [&] { return QString::fromLatin1(sent.toHex()); };

    const Read whole = readInPieces(sent, qMax(1, sent.size()), close);
    const Read pieces = readInPieces(sent, piece, close);
    require(whole.state == pieces.state && whole.body == pieces.body &&
                whole.hasHead == pieces.hasHead,
            "read the same in pieces as in one", shown);
    require(whole.body.size() <= sent.size(), "no body longer than what came", shown);
    require(whole.body.isEmpty() || whole.hasHead, "no body before the head", shown);
    if (whole.hasHead)
        require(whole.status >= 200 && whole.status <= 999, "a final status in the head", shown);
    if (whole.state == HttpAnswer::State::Done && whole.stated >= 0)
        require(whole.body.size() == whole.stated, "a stated length kept to", shown);
    if (close)
        require(whole.state == HttpAnswer::State::Done || whole.state == HttpAnswer::State::Broken,
                "a close ends or breaks it", shown);
    return 0;
}
