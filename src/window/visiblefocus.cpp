#include "visiblefocus.h"

#include <QAbstractButton>
#include <QEvent>
#include <QWidget>

namespace {
class FocusShown : public QObject {
public:
    explicit FocusShown(QWidget *window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn &&
            !m_window->testAttribute(Qt::WA_KeyboardFocusChange)) {
            m_window->setAttribute(Qt::WA_KeyboardFocusChange);
            m_window->update();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_window;
};
} // namespace

void keepFocusVisible(QWidget *window)
{
    auto *shown = new FocusShown(window);
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        button->installEventFilter(shown);
}
