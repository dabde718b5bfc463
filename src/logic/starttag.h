#pragma once

#include <QString>

// Reads one HTML start tag a character at a time, as a browser's tokenizer
// does, and keeps the value of one attribute: the first of that name.
// Fed from the tag's "<" on; ends at the ">" that is not inside a quoted
// value. A tag the page ends inside is no tag at all.
class StartTagReader {
public:
    explicit StartTagReader(QString attribute);

    // Returns true once the tag has ended; later characters are not read.
    bool feed(QChar c);
    bool ended() const { return m_state == State::Ended; }
    bool hasAttribute() const { return m_found; }
    // The attribute's value as written, character references not decoded.
    QString rawValue() const { return m_value; }

private:
    enum class State {
        TagName,
        BeforeName,
        Name,
        AfterName,
        BeforeValue,
        DoubleQuoted,
        SingleQuoted,
        Unquoted,
        AfterQuoted,
        SelfClosing,
        Ended
    };

    void startName(QChar c);
    void endName();
    void appendValue(QChar c);
    void endValue();
    bool step(QChar c);

    QString m_attribute;
    State m_state = State::TagName;
    QString m_name;
    bool m_capturing = false; // the value being read is the wanted one
    bool m_found = false;
    QString m_value;
};

// Decodes the character references a browser decodes in an attribute value:
// numeric ones (&#38; &#x26;) and &amp; &lt; &gt; &quot; &apos; &nbsp;.
// Other named references are left as written.
QString decodeCharacterReferences(const QString &value);
