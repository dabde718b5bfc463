/*
 * Filters comments out of text one character at a time, with a state that outlives each call, so
 * an opening or ending split between two pieces is still recognised. Plain text and unfinished
 * openings are handled in take, which passes what follows "<!--" to inComment. Held characters are
 * not stored: the state alone tells which prefix to give back. Call finish after the last piece;
 * it also resets the state to plain text.
 */
#include "htmlcomment.h"

QString CommentSkipper::visible(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        take(c, out);
    return out;
}

QString CommentSkipper::finish()
{
    const State state = m_state;
    m_state = State::Text;
    switch (state) {
    case State::Less:
        return QStringLiteral("<");
    case State::LessBang:
        return QStringLiteral("<!");
    case State::LessBangDash:
        return QStringLiteral("<!-");
    default:
        return {};
    }
}

void CommentSkipper::take(QChar c, QString &out)
{
    const char16_t u = c.unicode();
    switch (m_state) {
    case State::Text:
        if (u == '<')
            m_state = State::Less;
        else
            out += c;
        return;
    case State::Less:
        if (u == '!') {
            m_state = State::LessBang;
            return;
        }
        out += QLatin1Char('<');
        break;
    case State::LessBang:
        if (u == '-') {
            m_state = State::LessBangDash;
            return;
        }
        out += QLatin1String("<!");
        break;
    case State::LessBangDash:
        if (u == '-') {
            m_state = State::Start;
            return;
        }
        out += QLatin1String("<!-");
        break;
    default:
        inComment(c);
        return;
    }
    // What was held is text after all; the character is read afresh.
    m_state = State::Text;
    // This goes one level deep, as the state is now Text. In "<<!--" the second "<" releases the
    // first and is then held itself, so the comment is still found.
    take(c, out);
}

// A browser's comment states; only where the comment ends matters here.
void CommentSkipper::inComment(QChar c)
{
    const char16_t u = c.unicode();
    switch (m_state) {
    case State::Start:
    case State::StartDash:
        // A second dash leads to End, so "<!---->" closes as well.
        if (u == '>')
            m_state = State::Text;
        else if (u == '-')
            m_state = m_state == State::Start ? State::StartDash : State::End;
        else
            m_state = State::Comment;
        return;
    case State::Comment:
    case State::EndDash:
        if (u == '-')
            m_state = m_state == State::Comment ? State::EndDash : State::End;
        else
            m_state = State::Comment;
        return;
    case State::End:
        // Further dashes stay in End, so "--->" still closes the comment.
        if (u == '>')
            m_state = State::Text;
        else if (u == '!')
            m_state = State::EndBang;
        else if (u != '-')
            m_state = State::Comment;
        return;
    case State::EndBang:
        // A dash here may begin a new ending, as in "--!-->".
        if (u == '>')
            m_state = State::Text;
        else
            m_state = u == '-' ? State::EndDash : State::Comment;
        return;
    default:
        return;
    }
}
