#include "contentdecoder.h"

#ifdef Q_OS_WIN
#include <QtZlib/zlib.h> // the zlib built into Qt's own Core library
#else
#include <zlib.h>
#endif

namespace {
constexpr int outputBlock = 64 * 1024;
// A zlib or gzip header is refused within its first bytes: past this much
// input without a byte out, the stream is what it said it was.
constexpr int maxUndecidedBytes = 64 * 1024;

QByteArray normalized(const QByteArray &encoding)
{
    return encoding.trimmed().toLower();
}
} // namespace

struct ContentDecoder::Stream {
    z_stream z{};
};

bool ContentDecoder::canDecode(const QByteArray &contentEncoding)
{
    const QByteArray e = normalized(contentEncoding);
    return e.isEmpty() || e == "identity" || e == "gzip" || e == "x-gzip" || e == "deflate";
}

ContentDecoder::ContentDecoder(const QByteArray &contentEncoding)
{
    const QByteArray e = normalized(contentEncoding);
    if (e.isEmpty() || e == "identity")
        return;
    if (!canDecode(e)) {
        m_error = QStringLiteral("unknown content encoding ") + QString::fromLatin1(e);
        return;
    }
    m_stream = std::make_unique<Stream>();
    // 32 + 15: a gzip or a zlib header, told apart by the stream itself.
    if (inflateInit2(&m_stream->z, 32 + MAX_WBITS) != Z_OK)
        m_error = QStringLiteral("the decoder could not start");
}

ContentDecoder::~ContentDecoder()
{
    if (m_stream)
        inflateEnd(&m_stream->z);
}

QByteArray ContentDecoder::feed(const QByteArray &encoded)
{
    if (!m_error.isEmpty())
        return {};
    if (!m_stream)
        return encoded;
    if (m_ended) {
        if (!encoded.isEmpty())
            m_error = QStringLiteral("bytes after the end of the compressed stream");
        return {};
    }
    // Until the first byte comes out, the stream may still turn out to be raw deflate.
    if (!m_triedRaw)
        m_start += encoded;
    m_stream->z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(encoded.constData()));
    m_stream->z.avail_in = uInt(encoded.size());
    QByteArray out;
    if (!inflateInto(out))
        return {};
    if (m_stream->z.total_out > 0 || m_start.size() > maxUndecidedBytes) {
        m_triedRaw = true;
        m_start.clear();
    }
    if (m_ended && m_stream->z.avail_in > 0) {
        m_error = QStringLiteral("bytes after the end of the compressed stream");
        return {};
    }
    return out;
}

bool ContentDecoder::inflateInto(QByteArray &out)
{
    z_stream &z = m_stream->z;
    while (z.avail_in > 0 && !m_ended) {
        const int had = out.size();
        out.resize(had + outputBlock);
        z.next_out = reinterpret_cast<Bytef *>(out.data() + had);
        z.avail_out = outputBlock;
        const int result = inflate(&z, Z_NO_FLUSH);
        out.resize(had + outputBlock - int(z.avail_out));
        if (result == Z_STREAM_END) {
            m_ended = true;
        } else if (result == Z_DATA_ERROR && !m_triedRaw && z.total_out == 0) {
            // "deflate" from some servers is raw deflate, with no zlib header.
            return restartAsRawDeflate() && inflateInto(out);
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            m_error = QStringLiteral("the compressed stream is broken");
            return false;
        } else if (result == Z_BUF_ERROR && z.avail_out > 0) {
            break; // all input taken, more to come
        }
    }
    return true;
}

bool ContentDecoder::restartAsRawDeflate()
{
    m_triedRaw = true;
    inflateEnd(&m_stream->z);
    m_stream->z = z_stream{};
    if (inflateInit2(&m_stream->z, -MAX_WBITS) != Z_OK) {
        m_error = QStringLiteral("the decoder could not start");
        return false;
    }
    // Everything fed so far, read again from its first byte.
    m_stream->z.next_in = reinterpret_cast<Bytef *>(m_start.data());
    m_stream->z.avail_in = uInt(m_start.size());
    return true;
}
