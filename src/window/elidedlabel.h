#pragma once

#include <QLabel>

// A one-line label that ends in "…" when its text does not fit, with the
// whole text as its tooltip then. text() is always the whole text, shown as
// plain text whatever it holds, in the label and in the tooltip.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    ElidedLabel(const QString &text, QWidget *parent);

    QSize minimumSizeHint() const override;
    // What is painted: the text, elided to the width there is.
    QString shownText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
