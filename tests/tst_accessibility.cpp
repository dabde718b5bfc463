// What a screen reader is told of the window and the set-up dialog, through
// Qt's accessibility interface, and the focus shown on every button.
#include "lintavo.h"
#include "lintavotestpeer.h"
#include "sitesetupdialog.h"
#include "windowparts.h"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QStyleOption>
#include <QtTest>

using Peer = LintavoTestPeer;

namespace {
// Gives a readable text in place of a crash when there is no interface, also for a null widget: a
// part that findChild() doesn't find then fails the comparison with "(no interface)".
QString told(QWidget *widget, QAccessible::Text what)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(what) : QStringLiteral("(no interface)");
}
} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void switchButtonNamesTheSite();
    void barDescribesItsText();
    void focusShownOnButtons_data();
    void focusShownOnButtons();
};

void TestAccessibility::names_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("name");

    // The first column is the object name that names() looks up, the second what a screen reader
    // should say.
    QTest::newRow("the field") << "doiEdit"
                               << "Doi 号";
    QTest::newRow("the bar") << "progressBar"
                             << "下载进度";
    QTest::newRow("download") << "downloadButton"
                              << "下载";
    QTest::newRow("switch site") << "switchSiteButton"
                                 << "切换站点";
}

void TestAccessibility::names()
{
    QFETCH(QString, part);
    QFETCH(QString, name);
    lintavo w;
    QCOMPARE(told(w.findChild<QWidget *>(part), QAccessible::Name), name);
}

void TestAccessibility::switchButtonNamesTheSite()
{
    lintavo w;
    // The first of the three is expected as the current one, with its short name A and its full
    // address.
    Peer::setSites(w, {"https://a.org/", "https://b.org/", "https://c.org/"});
    QCOMPARE(told(switchSiteButton(w), QAccessible::Description),
             QStringLiteral("当前站点：A（https://a.org/）"));
}

void TestAccessibility::barDescribesItsText()
{
    lintavo w;
    QProgressBar *bar = progressBar(w);
    QCOMPARE(told(bar, QAccessible::Description), QStringLiteral("0%"));
    // Asked again right after the change, so a description fixed at start-up would fail here.
    bar->setValue(42);
    QCOMPARE(told(bar, QAccessible::Description), QStringLiteral("42%"));
}

void TestAccessibility::focusShownOnButtons_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::newRow("the window") << false;
    QTest::newRow("the set-up dialog") << true;
}

// A click gives a button the focus; the style is then told to draw it, as
// after a Tab.
void TestAccessibility::focusShownOnButtons()
{
    QFETCH(bool, dialog);
    lintavo w;
    SiteSetupDialog setup(
        {{"https://a.org/", "https://b.org/", "https://c.org/"}, QStringLiteral("me@example.org")},
        QString(), nullptr, nullptr);
    QWidget *top = dialog ? static_cast<QWidget *>(&setup) : &w;
    top->show();
    // hasFocus() is true only in the active window, so the checks below depend on this.
    QVERIFY(QTest::qWaitForWindowActive(top));
    const auto buttons = top->findChildren<QPushButton *>();
    // Without a minimum, the loop would pass on a window where no buttons are found.
    QVERIFY(buttons.size() >= 2);
    for (QPushButton *button : buttons) {
        // A disabled button can't take the focus.
        if (!button->isEnabled())
            continue;
        // The flag belongs to the whole window and would stay set from the button before. Cleared
        // each time, it shows that this button's own focus set it again.
        top->setAttribute(Qt::WA_KeyboardFocusChange, false);
        button->setFocus(Qt::MouseFocusReason);
        QVERIFY(button->hasFocus());
        QStyleOption option;
        // Takes the focus states from the button and its window, as a style would get them for
        // drawing.
        option.initFrom(button);
        QVERIFY2(option.state & QStyle::State_KeyboardFocusChange, qPrintable(button->text()));
        QVERIFY(option.state & QStyle::State_HasFocus);
    }
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
