/*
 * Runs zlib's deflate over one body in memory, the window bits choosing the wrapper and the flush
 * mode deciding whether the stream is finished or left open.
 */
#include "compression.h"

#ifdef Q_OS_WIN
#include <QtZlib/zlib.h>
#else
#include <zlib.h>
#endif

namespace {
int windowBits(Wrapper wrapper)
{
    switch (wrapper) {
    // MAX_WBITS is 15, so the cases give 31, 15 and -15: the added 16 asks zlib for a gzip
    // wrapper, the minus sign for none.
    case Wrapper::Gzip:
        return 16 + MAX_WBITS;
    case Wrapper::Zlib:
        return MAX_WBITS;
    case Wrapper::RawDeflate:
        return -MAX_WBITS;
    }
    return MAX_WBITS;
}

void deflateAll(z_stream &z, const QByteArray &input, int flush, QByteArray &out)
{
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    z.avail_in = uInt(input.size());
    // A block filled to its last byte may mean more output is waiting, so deflate is called again
    // with the same flush until one has room left.
    do {
        char block[16384];
        z.next_out = reinterpret_cast<Bytef *>(block);
        z.avail_out = sizeof block;
        deflate(&z, flush);
        out.append(block, int(sizeof block - z.avail_out));
    } while (z.avail_out == 0);
}
} // namespace

QByteArray compressed(const QByteArray &body, Wrapper wrapper, int cutAt)
{
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, windowBits(wrapper), 8, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("zlib would not start");
    QByteArray out;
    if (cutAt >= 0) {
        deflateAll(z, body.left(cutAt), Z_FULL_FLUSH, out);
    } else {
        deflateAll(z, body, Z_FINISH, out);
    }
    deflateEnd(&z);
    return out;
}
