#include "elidedlabel.h"
#include "lintavo.h"
#include "lintavo_settings.h"
#include "lintavotestpeer.h"
#include "modaldriver.h"
#include "qttranslation.h"
#include "settings/sites.h"
#include "windowparts.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResource>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <QtEndian>
#include <QtTest>

using Peer = LintavoTestPeer;

namespace {
// The tooltip of the label as its text shows, sent the event a hovering
// mouse sends.
QString tipOf(QWidget *label)
{
    // The event carries the position both within the label and on the screen. sendEvent delivers
    // it before returning, so the tooltip can be read at once; the text is empty when no tooltip
    // is visible.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(label, &help);
    return QToolTip::text();
}

// What a tooltip shows: Qt renders one that looks like markup as rich text.
QString shownTip(const QString &tip)
{
    // Only a tip that Qt would render is decoded: "&lt;b&gt;" inside a tag comes back as "<b>",
    // while a plain tip is compared as it stands.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}
} // namespace

class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void asBuilt();
    void gridOrder_data();
    void gridOrder();
    void slotTable();
    void textCapture();
    void contactLineElides();
    void contactTipIsPlainText_data();
    void contactTipIsPlainText();
    void qtTexts_data();
    void qtTexts();
    void enterIsAClick();
    void enterDoesNothingWhileDisabled();
    void closingEndsTheEventLoop();
    void iconResource();
    void drop_data();
    void drop();
    void pasteOntoTheWindow();
    void severalDoisDroppedAreAList();
};

void TestWindow::asBuilt()
{
    lintavo w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Lintavo 下载助手"));
    QCOMPARE(w.minimumSize(), QSize(400, 160));
    QCOMPARE(w.maximumSize(), QSize(400, 160));
    w.show();
    // With minimum and maximum equal the size is fixed, so this request is clamped back to 400 by
    // 160.
    w.resize(800, 600);
    QCOMPARE(w.size(), QSize(400, 160));
    QCOMPARE(doiEdit(w)->text(), QString());
    QCOMPARE(doiEdit(w)->placeholderText(), QStringLiteral("请输入论文Doi号"));
    QCOMPARE(downloadButton(w)->text(), QStringLiteral("下载"));
    QCOMPARE(switchSiteButton(w)->text(), QStringLiteral("点击切换站点"));
    QCOMPARE(contactLabel(w)->text(),
             QStringLiteral("使用遇到问题，请联系：") + QStringLiteral(LINTAVO_CONTACT_EMAIL));
    QCOMPARE(progressBar(w)->value(), 0);
    QCOMPARE(progressBar(w)->minimum(), 0);
    QCOMPARE(progressBar(w)->maximum(), 100);
    QVERIFY(downloadButton(w)->isEnabled());
    QVERIFY(switchSiteButton(w)->isEnabled());
    // Two rules in a pair: a new window starts at the first site of the list, and that first site
    // is LINTAVO_SITE_A. Reordering the list breaks the second.
    QCOMPARE(Peer::webSite(w), siteBaseUrls().at(0));
    QCOMPARE(Peer::webSite(w), QStringLiteral(LINTAVO_SITE_A));
    QVERIFY(!w.windowIcon().isNull());
    QVERIFY(!engineOf(w)->isBusy());
}

void TestWindow::gridOrder_data()
{
    // The rows hold names, not pointers, because the widgets exist only once the test has made its
    // window.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("widget");

    QTest::newRow("row 0") << 0 << QStringLiteral("doiEdit");
    QTest::newRow("row 1") << 1 << QStringLiteral("downloadButton");
    QTest::newRow("row 2") << 2 << QStringLiteral("switchSiteButton");
    QTest::newRow("row 3") << 3 << QStringLiteral("progressBar");
    QTest::newRow("row 4") << 4 << QStringLiteral("contactLabel");
}

void TestWindow::gridOrder()
{
    QFETCH(int, row);
    QFETCH(QString, widget);

    lintavo w;
    // Turns a row's name into the widget of this window. A name not listed gives null and so
    // matches no widget.
    const QHash<QString, QWidget *> widgets{
        {QStringLiteral("doiEdit"), doiEdit(w)},
        {QStringLiteral("downloadButton"), downloadButton(w)},
        {QStringLiteral("switchSiteButton"), switchSiteButton(w)},
        {QStringLiteral("progressBar"), progressBar(w)},
        {QStringLiteral("contactLabel"), contactLabel(w)}};
    auto *grid = qobject_cast<QGridLayout *>(w.layout());
    QVERIFY(grid);
    QCOMPARE(grid->rowCount(), 5);
    // The widgets stand in column 1; column 0 must hold nothing in the row under test.
    QCOMPARE(grid->itemAtPosition(row, 0), nullptr);
    QLayoutItem *item = grid->itemAtPosition(row, 1);
    QVERIFY(item);
    QCOMPARE(item->widget(), widgets.value(widget));
    // No alignment flags means the widget fills its cell instead of keeping its preferred size at
    // one side.
    QCOMPARE(item->alignment(), Qt::Alignment());
    QCOMPARE(item->widget()->parentWidget(), &w);
}

void TestWindow::slotTable()
{
    const QMetaObject &meta = lintavo::staticMetaObject;
    // The order counts as much as the names, since entry i is compared with the method at index i
    // of the class. Moving a slot's declaration fails the test even if nothing else changes.
    const QStringList expected{
        "getPdfUrl(QUrl)",
        "httpRegExp()",
        "setTimer(int)",
        "textCapture()",
        "startRequest(QUrl)",
        "httpFinished()",
        "httpPDFFinished()",
        "httpReadyRead()",
        "httpPDFReadyRead()",
        "checkDowloadStatus(QString)",
        "updateDataReadProgress(qlonglong,qlonglong)"}; // qint64, as moc writes it
    // methodOffset() skips what is inherited from the base classes. An equal count also rules out
    // an added signal, as signals are methods too.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        QCOMPARE(QString::fromLatin1(method.methodSignature()), expected.at(i));
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        QCOMPARE(method.access(), QMetaMethod::Public);
        // moc records a parameter's name when the declaration gives one, so naming a parameter in
        // the header fails here.
        for (const QByteArray &name : method.parameterNames())
            QVERIFY2(name.isEmpty(), method.methodSignature().constData());
        // Index 9 is checkDowloadStatus(QString), the one slot here that returns a value.
        const QByteArray returns = i == 9 ? QByteArray("QString") : QByteArray("void");
        QCOMPARE(QByteArray(method.typeName()), returns);
    }
    // Count equal to offset means the class adds no properties of its own; the next line says the
    // same for enumerators.
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    QCOMPARE(meta.enumeratorCount(), meta.enumeratorOffset());
    QCOMPARE(QByteArray(meta.className()), QByteArray("lintavo"));
}

void TestWindow::textCapture()
{
    lintavo w;
    doiEdit(w)->setText(QStringLiteral("10.1038/ng.3596"));
    // The call goes by name through the meta-object and returns false if no such slot exists.
    QVERIFY(QMetaObject::invokeMethod(&w, "textCapture"));
    QCOMPARE(contactLabel(w)->text(), QStringLiteral("10.1038/ng.3596"));
}

void TestWindow::contactLineElides()
{
    lintavo w;
    w.show();
    // The label's width is needed below to judge what fits, so the window must be up and laid out
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *label = qobject_cast<ElidedLabel *>(contactLabel(w));
    QVERIFY(label);
    const auto tipFor = [&] { return shownTip(tipOf(label)); };
    const auto fits = [&](const QString &text) {
        return label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width();
    };
    // Whole exactly when it fits the fonts at hand; else its start and "…",
    // painted as a label holding just that paints it, the whole in the tip.
    const auto checkShown = [&] {
        const QString text = label->text();
        const QString shown = label->shownText();
        if (fits(text)) {
            QCOMPARE(shown, text);
            QCOMPARE(tipFor(), QString());
        } else {
            QVERIFY2(shown.endsWith(QStringLiteral("…")), qPrintable(shown));
            // chopped(1) takes off the "…", which is a single character; what remains must be an
            // unchanged start of the text.
            QVERIFY2(text.startsWith(shown.chopped(1)), qPrintable(shown));
            QVERIFY(shown.size() < text.size());
            QVERIFY(fits(shown));
            QCOMPARE(tipFor(), text);
        }
        // The comparison is by pixel, so the plain label needs the same font, palette and size as
        // the real one.
        QLabel plain(shown);
        plain.setFont(label->font());
        plain.setPalette(label->palette());
        plain.resize(label->size());
        const auto image = [](QWidget &widget) {
            return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        QCOMPARE(image(*label), image(plain));
    };
    checkShown();
    // A failed check inside the lambda returns only from the lambda, so the test must stop itself
    // here.
    if (QTest::currentTestFailed())
        return;

    // 208 characters, which should be too wide for a 400 pixel window in the fonts at hand; the
    // check on fits(whole) below confirms it.
    const QString whole = QStringLiteral("10.1000/") + QString(200, QLatin1Char('x'));
    doiEdit(w)->setText(whole);
    QVERIFY(QMetaObject::invokeMethod(&w, "textCapture"));
    QCOMPARE(label->text(), whole);
    QVERIFY(!fits(whole));
    // The window keeps its width: the line no longer asks for the room of its text.
    QVERIFY(w.layout()->minimumSize().width() <= 400);
    // right() is the last pixel column inside the label, so 399 is the largest value allowed.
    QVERIFY(label->geometry().right() < 400);
    checkShown();
}

void TestWindow::contactTipIsPlainText_data()
{
    QTest::addColumn<QString>("text");

    // The long tail makes each text too wide for the line. Without it the label would show the
    // text whole and there would be no tooltip to examine.
    const QString more = QStringLiteral(" and the line goes on ") + QString(200, QLatin1Char('x'));
    QTest::newRow("bold") << QStringLiteral("<b>bold</b>") + more;
    QTest::newRow("a link") << QStringLiteral("<a href='https://other.example/'>click</a>") + more;
    QTest::newRow("the program's own image")
        << QStringLiteral("<img src=':/lintavo.png' width='300'>") + more;
    QTest::newRow("a local file as an image")
        << QStringLiteral("<img src='file:///usr/share/pixmaps/debian-logo.png'>") + more;
    QTest::newRow("a whole page") << QStringLiteral("<html><body><h1>big</h1><hr></body></html>") +
                                         more;
    QTest::newRow("references and white space kept")
        << QStringLiteral("a &amp; b &lt;c&gt;  two spaces \"quoted\"") + more;
}

void TestWindow::contactTipIsPlainText()
{
    // A contact address from the settings file may hold markup: the elided
    // line's tooltip shows its characters, and loads and links nothing.
    QFETCH(QString, text);
    lintavo w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *label = qobject_cast<ElidedLabel *>(contactLabel(w));
    QVERIFY(label);
    doiEdit(w)->setText(text);
    QVERIFY(QMetaObject::invokeMethod(&w, "textCapture"));
    QVERIFY(label->shownText() != text);
    const QString tip = tipOf(label);
    QCOMPARE(shownTip(tip), text);
    QTextDocument document;
    // The raw tip is parsed as Qt would parse it, then each fragment is checked: markup that had
    // survived would show up as an image, a link or a bold weight, even if the plain text matched.
    document.setHtml(tip);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto part = block.begin(); !part.atEnd(); ++part) {
            const QTextCharFormat format = part.fragment().charFormat();
            QVERIFY(!format.isImageFormat());
            QVERIFY(!format.isAnchor());
            QCOMPARE(format.fontWeight(), int(QFont::Normal));
        }
}

void TestWindow::qtTexts_data()
{
    QTest::addColumn<bool>("withTranslation");
    QTest::addColumn<QString>("yes"); // the text of a box's Yes button

    QTest::newRow("Qt's Chinese texts") << true << QStringLiteral("是(&Y)");
    QTest::newRow("no translation file") << false << QStringLiteral("&Yes");
}

void TestWindow::qtTexts()
{
    QFETCH(bool, withTranslation);
    QFETCH(QString, yes);

    // A fresh folder holds no translation file, which makes the installation fail in the second
    // row.
    QTemporaryDir empty;
    const QString folder =
        withTranslation ? QLibraryInfo::location(QLibraryInfo::TranslationsPath) : empty.path();
    QVERIFY2(!withTranslation || QFile::exists(folder + QStringLiteral("/qtbase_zh_CN.qm")),
             "needs qttranslations5-l10n (scripts/test installs it)");
    QCOMPARE(installQtTranslation(*qApp, folder), withTranslation);
    // Made after the installation, since the button takes its text from the translators then in
    // place.
    QDialogButtonBox buttons(QDialogButtonBox::Yes);
    const QString text = buttons.button(QDialogButtonBox::Yes)->text();
    // Done after reading the text and before comparing it: a failed QCOMPARE leaves the function,
    // and the translator would stay for the tests that follow.
    for (QTranslator *translator : qApp->findChildren<QTranslator *>())
        QCoreApplication::removeTranslator(translator), delete translator;
    QCOMPARE(text, yes);
}

void TestWindow::enterIsAClick()
{
    lintavo w;
    w.show();
    ModalDriver driver;
    QTest::keyClick(doiEdit(w), Qt::Key_Return);
    QVERIFY(driver.waitForBoxes(1));
    // The DOI edit is still empty, so a click on the download button ends in a critical box; that
    // box is the proof that Enter clicked.
    QCOMPARE(driver.boxes().first().title, QStringLiteral("critical"));
}

void TestWindow::enterDoesNothingWhileDisabled()
{
    lintavo w;
    w.show();
    ModalDriver driver;
    downloadButton(w)->setEnabled(false);
    QTest::keyClick(doiEdit(w), Qt::Key_Return);
    // Keeps the event loop running for a while, so a box that opens late is still noticed.
    QTest::qWait(200);
    QVERIFY(driver.seen().isEmpty());
}

void TestWindow::closingEndsTheEventLoop()
{
    lintavo w;
    w.show();
    // The zero timer fires only once exec() is running. Closing earlier would leave no loop to
    // end, and exec() would not return.
    QTimer::singleShot(0, &w, &QWidget::close);
    QCOMPARE(qApp->exec(), 0);
}

void TestWindow::iconResource()
{
    QResource icon(QStringLiteral(":/icon.ico"));
    QVERIFY(icon.isValid());
    QCOMPARE(icon.compressionAlgorithm(), QResource::ZlibCompression);
    // The resource is stored compressed, so data() would not give the icon's own bytes.
    const QByteArray ico = icon.uncompressedData();
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(ico.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(ico.constData() + at); };
    QCOMPARE(u16(2), quint16(1)); // an icon
    QCOMPARE(u16(4), quint16(1)); // one image
    // The file header takes 6 bytes and the image's entry follows: its byte count is at 6 + 8 = 14
    // and its place in the file at 6 + 12 = 18.
    const quint32 offset = u32(18);
    const quint32 pixels = 512 * 512 * 4;
    // One bit per pixel: 64 bytes a row, already a multiple of 4 and so without padding, times 512
    // rows is 32768. With 1048576 bytes of pixels and the 40 byte header the image comes to
    // 1081384.
    const quint32 mask = 512 / 8 * 512;
    QCOMPARE(u32(14), 40 + pixels + mask);
    QCOMPARE(quint32(ico.size()), offset + 40 + pixels + mask);
    QCOMPARE(u32(int(offset)), quint32(40));       // BITMAPINFOHEADER
    QCOMPARE(u32(int(offset) + 4), quint32(512));  // width
    QCOMPARE(u32(int(offset) + 8), quint32(1024)); // height, image and mask
    QCOMPARE(u16(int(offset) + 14), quint16(32));  // bits per pixel
    QCOMPARE(u32(int(offset) + 16), quint32(0));   // uncompressed
}

void TestWindow::drop_data()
{
    QTest::addColumn<QString>("onto"); // the object name of the part it is dropped on
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url"); // as a link dragged from a browser, without text
    QTest::addColumn<QString>("filled");

    const QString sentence = QStringLiteral("see https://doi.org/10.1038/ng.3596 for the data");
    QTest::newRow("a DOI on the field")
        << "doiEdit"
        << "10.1126/science.aaf2403" << QString() << "10.1126/science.aaf2403";
    QTest::newRow("a sentence on the bar") << "progressBar" << sentence << QString() << sentence;
    QTest::newRow("a doi.org link on a button")
        << "switchSiteButton" << QString() << "https://doi.org/10.1038/ng.3596"
        << "https://doi.org/10.1038/ng.3596";
}

// Dropped anywhere, it replaces what the field held, as a paste into it would.
void TestWindow::drop()
{
    QFETCH(QString, onto);
    QFETCH(QString, text);
    QFETCH(QString, url);
    QFETCH(QString, filled);

    lintavo w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    doiEdit(w)->setText(QStringLiteral("10.1002/anie.201915678"));
    auto *target = w.findChild<QWidget *>(onto);
    QVERIFY(target);
    QMimeData data;
    if (!text.isEmpty())
        data.setText(text);
    if (!url.isEmpty())
        data.setUrls({QUrl(url)});
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(doiEdit(w)->text(), filled);

    // Nothing a DOI could be read from is not taken.
    QMimeData image;
    image.setImageData(QImage(4, 4, QImage::Format_RGB32));
    QDragEnterEvent refused(at, Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &refused);
    QVERIFY(!refused.isAccepted());
}

void TestWindow::pasteOntoTheWindow()
{
    lintavo w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    doiEdit(w)->setText(QStringLiteral("10.1002/anie.201915678"));
    QGuiApplication::clipboard()->setText(QStringLiteral("DOI：10.1126/science.aaf2403"));
    switchSiteButton(w)->setFocus();
    QTest::keyClick(switchSiteButton(w), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(doiEdit(w)->text(), QStringLiteral("DOI：10.1126/science.aaf2403"));
    QCOMPARE(w.focusWidget(), doiEdit(w));
    // In the field, a paste is the field's own: it replaces the selection.
    QGuiApplication::clipboard()->setText(QStringLiteral("10.1038/ng.3596"));
    doiEdit(w)->selectAll();
    QTest::keyClick(doiEdit(w), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(doiEdit(w)->text(), QStringLiteral("10.1038/ng.3596"));
}

// As when pasted into the field: several DOIs go to the reading list, and
// the field keeps what it had.
void TestWindow::severalDoisDroppedAreAList()
{
    lintavo w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    doiEdit(w)->setText(QStringLiteral("10.1002/anie.201915678"));
    QMimeData data;
    data.setText(QStringLiteral("10.1038/ng.3596\n10.1126/science.aaf2403\n"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(progressBar(w), &enter);
    QDropEvent drop(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(progressBar(w), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(doiEdit(w)->text(), QStringLiteral("10.1002/anie.201915678"));
    auto *list = w.findChild<QPlainTextEdit *>(QStringLiteral("listInput"));
    QVERIFY(list);
    QVERIFY(QTest::qWaitFor([&] { return list->window()->isVisible(); }, 2000));
    QVERIFY(list->toPlainText().contains(QStringLiteral("10.1126/science.aaf2403")));
}

// Makes the QApplication that qApp refers to above. The class with Q_OBJECT is defined in this
// source file, so moc's output has to be included after it.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
