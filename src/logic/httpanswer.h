#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Reads one HTTP/1.1 answer as its bytes arrive: the status line and the
// headers, then the body by its length, in chunks or up to the close. Interim
// answers (100 to 199, "103 Early Hints" among them) are read past: their
// headers are dropped and the final answer's head is the head. What does not
// read as HTTP, a head past 64 KiB or a switch of protocol, breaks it.
class HttpAnswer {
public:
    static constexpr int maxHeadBytes = 64 * 1024;

    enum class State { Head, Body, Done, Broken };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // `hasBody`: false for the answer to a HEAD, which has none whatever it says.
    explicit HttpAnswer(bool hasBody = true) : m_hasBody(hasBody) {}

    // Takes the next bytes of the connection; the body's bytes among them.
    QByteArray feed(const QByteArray &bytes);
    // The connection has closed: the end of a body sent up to the close, a
    // cut anywhere else.
    void closed();

    State state() const { return m_state; }
    // The final answer's head is whole.
    bool hasHead() const { return m_headWhole; }
    int status() const { return m_status; }
    QByteArray reason() const { return m_reason; }
    // As sent, in order, names as written.
    const Headers &headers() const { return m_headers; }
    // The values of a header, case aside, joined by ", " as one.
    QByteArray header(const QByteArray &name) const;
    // The body's length as stated, -1 when none is (chunks, or up to the close).
    qint64 statedLength() const { return m_framing == Framing::Length ? m_stated : -1; }
    int interimAnswers() const { return m_interim; }
    // Why it broke, in plain English for the trace.
    QString error() const { return m_error; }

private:
    enum class Framing { None, Length, Chunks, UntilClose };
    enum class ChunkPart { Size, Data, DataEnd, Trailer };

    bool readHead();
    bool takeStatusLine(const QByteArray &line);
    bool takeHeaderLine(const QByteArray &line);
    bool startBody();
    void readBody(QByteArray *body);
    bool readChunks(QByteArray *body);
    bool readChunkSize();
    bool takeLine(QByteArray *line);
    void breakWith(const QString &why);

    bool m_hasBody;
    State m_state = State::Head;
    QByteArray m_buffer; // what is not read yet
    int m_headBytes = 0;
    int m_status = 0;
    bool m_headWhole = false;
    QByteArray m_reason;
    Headers m_headers;
    int m_interim = 0;
    Framing m_framing = Framing::None;
    qint64 m_stated = 0;
    qint64 m_length = 0; // left of the body, or of the chunk
    ChunkPart m_chunkPart = ChunkPart::Size;
    QString m_error;
};
