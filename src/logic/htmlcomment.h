#pragma once

#include <QString>

// Takes out of a page's text what a browser reads as comments: from "<!--"
// to the next "-->" or "--!>", where "<!-->" and "<!--->" end at once and a
// comment the page ends inside runs to its end. Fed in pieces, it gives the
// same text however the page is cut, and holds no more than the "<!-" of an
// opening it cannot yet tell from text.
class CommentSkipper {
public:
    // The characters of `text` that are not in a comment.
    QString visible(const QString &text);
    // The page has ended: an opening begun but not finished was text.
    QString finish();

private:
    enum class State {
        Text,
        Less,         // "<" held
        LessBang,     // "<!" held
        LessBangDash, // "<!-" held
        Start,        // just after "<!--"
        StartDash,
        Comment,
        EndDash,
        End,     // after "--"
        EndBang, // after "--!"
    };

    void take(QChar c, QString &out);
    void inComment(QChar c);

    State m_state = State::Text;
};
