#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// Undoes an answer's Content-Encoding as its bytes arrive: none, gzip or
// deflate (a zlib stream, or raw deflate as some servers send it). Qt decodes
// only what it asked for itself, and says nothing of a compressed stream cut
// short; this one knows whether the stream reached its own end, checked by
// the stream's trailer (gzip's CRC and length, zlib's Adler-32).
class ContentDecoder {
public:
    // False when the encoding is one this cannot undo.
    static bool canDecode(const QByteArray &contentEncoding);

    explicit ContentDecoder(const QByteArray &contentEncoding);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder &) = delete;
    ContentDecoder &operator=(const ContentDecoder &) = delete;

    bool isIdentity() const { return !m_stream; }
    // The decoded bytes of `encoded`; empty, with error() set, once the
    // stream is broken or goes on past its end.
    QByteArray feed(const QByteArray &encoded);
    // True once an encoded stream has reached its end, trailer checked; an
    // identity answer has no end of its own to reach.
    bool ended() const { return m_ended; }
    QString error() const { return m_error; }

private:
    struct Stream;
    bool inflateInto(QByteArray &out);
    bool restartAsRawDeflate();

    std::unique_ptr<Stream> m_stream;
    QByteArray m_start; // the bytes fed before any came out, to read again as raw deflate
    bool m_triedRaw = false;
    bool m_ended = false;
    QString m_error;
};
