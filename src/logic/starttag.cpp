/*
 * Runs a small state machine over the characters of a start tag and collects the value of one
 * wanted attribute, then offers a separate decoder for the references in such a value. feed hands
 * each character to step, which either takes it or changes state and asks to see it again. When a
 * name ends it is compared with the wanted one, and m_capturing then decides whether value
 * characters are kept. The value stays raw until a caller passes it to decodeCharacterReferences.
 */
#include "starttag.h"

#include <utility>

namespace {
// Just these five separate attributes in HTML; QChar::isSpace would also accept others, such as
// the no-break space.
bool isTagSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\f' || u == '\r';
}

// Lowers ASCII letters only, as HTML does for attribute names; other letters stay as they are.
QChar lowered(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 'A' && u <= 'Z' ? QChar(char16_t(u + 32)) : c;
}

// A NUL in a tag becomes U+FFFD, as a browser reads it.
QChar readable(QChar c)
{
    return c.unicode() == 0 ? QChar(QChar::ReplacementCharacter) : c;
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// The character of a numeric reference's code, U+FFFD where it names none.
QString codePointText(uint code)
{
    // Zero, surrogates and codes past the last Unicode character would give no valid text.
    if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        code = QChar::ReplacementCharacter;
    const char32_t point = code;
    return QString::fromUcs4(&point, 1);
}

// Decodes the reference at `at` (its "&"); returns its length, 0 if none.
int decodeReference(const QString &text, int at, QString &out)
{
    static const std::pair<QLatin1String, char16_t> named[] = {
        {QLatin1String("&amp;"), u'&'},   {QLatin1String("&lt;"), u'<'},
        {QLatin1String("&gt;"), u'>'},    {QLatin1String("&quot;"), u'"'},
        {QLatin1String("&apos;"), u'\''}, {QLatin1String("&nbsp;"), u'\u00a0'}};
    // Each name includes its semicolon and is matched by case, so "&amp" and "&AMP;" stay as
    // written.
    for (const auto &[name, character] : named)
        if (text.midRef(at, name.size()) == name) {
            out += QChar(character);
            return name.size();
        }
    if (text.midRef(at, 2) != QLatin1String("&#"))
        return 0;
    const bool hex = text.midRef(at + 2, 1).compare(QLatin1String("x"), Qt::CaseInsensitive) == 0;
    int end = at + (hex ? 3 : 2);
    const int digitsStart = end;
    uint code = 0;
    // The cap, one past the last code point, keeps a long run of digits from overflowing;
    // codePointText turns it into U+FFFD. The limit of 128 shuts out digits of other scripts,
    // which isDigit accepts. Base 16 serves both forms, since 0 to 9 mean the same in each.
    for (; end < text.size() && (hex ? isHexDigit(text[end]) : text[end].isDigit()) &&
           text[end].unicode() < 128;
         ++end)
        code = qMin<uint>(code * (hex ? 16 : 10) + uint(QString(text[end]).toUInt(nullptr, 16)),
                          0x110000);
    // "&#;" and "&#x" without digits are no references; the zero makes the caller copy the "&"
    // itself.
    if (end == digitsStart)
        return 0;
    // The semicolon is optional: "&#38" has length 4, "&#38;" length 5, and both give "&".
    if (end < text.size() && text[end] == QLatin1Char(';'))
        ++end;
    out += codePointText(code);
    return end - at;
}
} // namespace

// The name must be given in ASCII lower case, since it is compared with a lowered one; "HREF"
// would never match.
StartTagReader::StartTagReader(QString attribute) : m_attribute(std::move(attribute)) {}

bool StartTagReader::feed(QChar c)
{
    // A character that ends one state is read again by the next.
    while (!ended() && !step(c)) {
    }
    return ended();
}

// Returns true when the character was taken, false when only the state changed. The repeats end: a
// second "/" in SelfClosing goes through BeforeName and AfterName and is taken there.
bool StartTagReader::step(QChar c)
{
    const bool space = isTagSpace(c);
    const char16_t u = c.unicode();
    switch (m_state) {
    // The "<" and the tag's own name pass through here and are not kept.
    case State::TagName:
        if (space)
            m_state = State::BeforeName;
        else if (u == '/')
            m_state = State::SelfClosing;
        else if (u == '>')
            m_state = State::Ended;
        return true;
    case State::BeforeName:
        if (space)
            return true;
        if (u == '/' || u == '>') {
            m_state = State::AfterName;
            return false;
        }
        // Even "=" starts a name here, as there is no name yet for it to follow.
        startName(c);
        return true;
    case State::Name:
        if (space || u == '/' || u == '>') {
            // An attribute without a value counts as found from here. m_capturing stays set
            // through AfterName, so "name = value" with spaces still delivers its value.
            endName();
            m_state = State::AfterName;
            return false;
        }
        if (u == '=') {
            endName();
            m_state = State::BeforeValue;
            return true;
        }
        m_name += readable(lowered(c));
        return true;
    case State::AfterName:
        if (space)
            return true;
        if (u == '/')
            m_state = State::SelfClosing;
        else if (u == '=')
            m_state = State::BeforeValue;
        else if (u == '>')
            m_state = State::Ended;
        else
            startName(c);
        return true;
    case State::BeforeValue:
        if (space)
            return true;
        if (u == '"')
            m_state = State::DoubleQuoted;
        else if (u == '\'')
            m_state = State::SingleQuoted;
        else if (u == '>') {
            // "name=>" has an empty value, and the tag ends.
            endValue();
            m_state = State::Ended;
        } else {
            // Read again, so that the first character becomes part of the value.
            m_state = State::Unquoted;
            return false;
        }
        return true;
    case State::DoubleQuoted:
    case State::SingleQuoted:
        // Inside quotes only the matching quote ends the value; ">" and the other quote are
        // ordinary characters.
        if (u == (m_state == State::DoubleQuoted ? '"' : '\'')) {
            endValue();
            m_state = State::AfterQuoted;
        } else {
            appendValue(c);
        }
        return true;
    case State::Unquoted:
        // "/" does not end an unquoted value, so a path like /a/b is kept whole.
        if (space || u == '>') {
            endValue();
            m_state = space ? State::BeforeName : State::Ended;
        } else {
            appendValue(c);
        }
        return true;
    case State::AfterQuoted:
        if (space)
            m_state = State::BeforeName;
        else if (u == '/')
            m_state = State::SelfClosing;
        else if (u == '>')
            m_state = State::Ended;
        else {
            // No space is needed after a closing quote: in a="1"b="2" the b is read again as the
            // start of a name.
            m_state = State::BeforeName;
            return false;
        }
        return true;
    case State::SelfClosing:
        if (u == '>') {
            m_state = State::Ended;
            return true;
        }
        // A "/" not followed by ">" is dropped, and attributes may go on after it.
        m_state = State::BeforeName;
        return false;
    case State::Ended:
        return true;
    }
    return true;
}

void StartTagReader::startName(QChar c)
{
    m_name = QString(readable(lowered(c)));
    m_state = State::Name;
}

void StartTagReader::endName()
{
    // The first attribute of a name counts; a browser drops the repeats.
    m_capturing = !m_found && m_name == m_attribute;
    if (m_capturing)
        m_found = true;
    m_name.clear();
}

void StartTagReader::appendValue(QChar c)
{
    if (m_capturing)
        m_value += readable(c);
}

void StartTagReader::endValue()
{
    m_capturing = false;
}

QString decodeCharacterReferences(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (int at = 0; at < value.size();) {
        // The output is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
        const int length = value[at] == QLatin1Char('&') ? decodeReference(value, at, out) : 0;
        if (length == 0)
            out += value[at++];
        else
            at += length;
    }
    return out;
}
