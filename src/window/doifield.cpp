#include "doifield.h"

#include <QFocusEvent>
#include <QMouseEvent>

DoiField::DoiField(QWidget *parent) : QLineEdit(parent) {}

void DoiField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // A menu closing hands the focus back to a selection the user made.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    // The press that brought the focus places the cursor after this: the
    // selection waits for its release.
    if (event->reason() == Qt::MouseFocusReason)
        m_selectOnRelease = true;
    else
        selectAll();
}

void DoiField::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (m_selectOnRelease && !hasSelectedText())
        selectAll();
    m_selectOnRelease = false;
}
