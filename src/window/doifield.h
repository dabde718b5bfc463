#pragma once

#include <QLineEdit>

// The DOI field. The focus, however it comes, selects the whole text, so
// that a paste replaces the last DOI instead of joining it; a click that
// brings the focus does too, unless it drags a selection of its own. Later
// clicks place the cursor as in any field.
class DoiField : public QLineEdit {
    Q_OBJECT

public:
    explicit DoiField(QWidget *parent);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_selectOnRelease = false;
};
