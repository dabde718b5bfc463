// A mirror's compressed answer, whatever it holds: undone the same whatever
// pieces it comes in, never said to have ended when it has not, and a
// stream that compresses the input gives the input back.
#include "fuzzcheck.h"
#include "logic/contentdecoder.h"

#include <zlib.h>

namespace {
struct Decoded {
    QByteArray bytes;
    bool ended = false;
    bool broken = false;
};

// Each call starts a fresh decoder, so runs share no state. The piece must be at least 1 or the
// loop would not advance; the last one may be shorter. Feeding stops at the first error.
Decoded decode(const QByteArray &encoding, const QByteArray &sent, int piece)
{
    ContentDecoder decoder(encoding);
    Decoded out;
    for (int at = 0; at < sent.size() && decoder.error().isEmpty(); at += piece)
        out.bytes += decoder.feed(sent.mid(at, piece));
    out.ended = decoder.ended();
    out.broken = !decoder.error().isEmpty();
    return out;
}

// windowBits 15 + 16: gzip; 15: zlib.
QByteArray compressed(const QByteArray &input, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // Room for the worst case, so that a single deflate() call with Z_FINISH can write the whole
    // stream.
    QByteArray out(int(deflateBound(&stream, uLong(input.size()))) + 64, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray encodings[] = {"gzip", "deflate", "identity", "x-gzip"};
    // The first byte steers the run: 9 gives "deflate" (9 % 4 = 1) in pieces of 3 (1 + 9 / 4).
    // Pieces range from 1 to 64 bytes.
    const QByteArray &encoding = encodings[data[0] % 4];
    const int piece = 1 + data[0] / 4;
    const QByteArray sent = fuzzBytes(data + 1, size - 1);
    const auto shown = [&] { return QString::fromLatin1(encoding + ' ' + sent.toHex()); };

    // An empty input would otherwise make the piece 0.
    const Decoded whole = decode(encoding, sent, qMax(1, sent.size()));
    const Decoded pieces = decode(encoding, sent, piece);
    require(whole.broken == pieces.broken, "broken in pieces as in one", shown);
    // After an error, the bytes given out so far may depend on the cutting, so they are not
    // compared.
    if (!whole.broken) {
        require(whole.bytes == pieces.bytes, "the same bytes in pieces as in one", shown);
        require(whole.ended == pieces.ended, "the same end in pieces as in one", shown);
    }
    if (encoding == "identity")
        require(whole.bytes == sent && !whole.ended, "identity gives the bytes back", shown);

    const bool gzip = data[0] % 2 == 0;
    const QByteArray packed = compressed(sent, gzip ? 15 + 16 : 15);
    const Decoded back = decode(gzip ? "gzip" : "deflate", packed, piece);
    require(back.bytes == sent && back.ended && !back.broken,
            "a stream compressed whole is undone whole", shown);
    // Cut anywhere before its end, it has not ended.
    if (packed.size() > 1) {
        // The remainder is below the packed size, so at least the last byte is lacking: a piece of
        // 30 on 20 packed bytes keeps 10. It may also keep none.
        const Decoded cut =
            decode(gzip ? "gzip" : "deflate", packed.left(piece % packed.size()), piece);
        require(!cut.ended, "a stream cut short has not ended", shown);
    }
    return 0;
}
