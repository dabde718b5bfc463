#include "expectedboxes.h"
#include "lintavo.h"
#include "mirrorsession.h"
#include "modals.h"
#include "settings/usersettings.h"

#include <QGuiApplication>
#include <QtTest>

#include <string>

#include <windows.h>

// What a Windows user meets of Windows' own: the system's save dialog, a
// window of its own that no test can fill in as it fills in Qt's, and the
// window's frame. On the "windows" platform, not offscreen.
namespace {
const QString caption = QStringLiteral("选择文件保存路径");

// The visible dialog of this thread with the given title, if one is up.
HWND nativeDialog(const QString &title)
{
    struct Search {
        std::wstring title;
        HWND found;
    } search{title.toStdWString(), nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto *s = reinterpret_cast<Search *>(data);
            wchar_t text[256] = {};
            wchar_t kind[64] = {};
            GetWindowTextW(window, text, 256);
            GetClassNameW(window, kind, 64);
            if (IsWindowVisible(window) && std::wstring(kind) == L"#32770" && s->title == text) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Confirms each save dialog of the system as it opened, as a person who only
// presses Enter would.
class NativeDialogConfirmer : public QObject {
public:
    NativeDialogConfirmer()
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &NativeDialogConfirmer::poll);
        m_timer.start();
    }
    int confirmed() const { return m_confirmed; }

private:
    void poll()
    {
        const HWND dialog = nativeDialog(caption);
        if (!dialog || dialog == m_last)
            return;
        m_last = dialog;
        ++m_confirmed;
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    }

    QTimer m_timer;
    HWND m_last = nullptr;
    int m_confirmed = 0;
};

// Windows' paths name the same file in any case.
QString sameFile(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toLower();
}

// Somewhere else to stand: the folder a program started from a shortcut or a
// shell is in, where the dialog must not open.
struct WorkingFolder {
    explicit WorkingFolder(const QString &folder) : before(QDir::currentPath())
    {
        QDir::setCurrent(folder);
    }
    ~WorkingFolder() { QDir::setCurrent(before); }
    QString before;
};
} // namespace

class TestWindowsNative : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void saveDialogOpensAtStart_data();
    void saveDialogOpensAtStart();
    void downloadOpensRememberedFolder();
    void frameNotResizable();
};

void TestWindowsNative::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("windows"));
    QWidget probe;
    probe.show();
    QVERIFY2(QTest::qWaitForWindowExposed(&probe),
             "no window could be made: under Wine this test needs a display "
             "(scripts/windows gives it one)");
    QVERIFY(TestMirror::trustTestAuthority());
}

void TestWindowsNative::saveDialogOpensAtStart_data()
{
    QTest::addColumn<QString>("folder"); // below a fresh folder
    QTest::addColumn<QString>("name");

    QTest::newRow("plain folder") << QStringLiteral("saved") << QStringLiteral("paper.pdf");
    QTest::newRow("Chinese folder with spaces")
        << QStringLiteral("我的 论文/遗传学") << QStringLiteral("遗传学 论文.pdf");
}

void TestWindowsNative::saveDialogOpensAtStart()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);

    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(folder) && QDir(root.path()).mkpath("elsewhere"));
    const WorkingFolder standing(root.filePath("elsewhere"));
    const QString start = QDir(root.filePath(folder)).filePath(name);
    QWidget window;
    window.show();
    NativeDialogConfirmer confirmer;
    const QString path = askSavePath(&window, caption, start);
    QCOMPARE(confirmer.confirmed(), 1);
    QCOMPARE(sameFile(path), sameFile(start));
}

void TestWindowsNative::downloadOpensRememberedFolder()
{
    // Started from the Start menu, the program stands in its own folder; the
    // dialog still opens in the folder of the last save, and Enter saves there.
    MirrorSession s;
    s.driver.leaveSaveDialogs();
    s.servePaper(MirrorRoute::body(pdfBody(64 * 1024)));
    const QString remembered = s.savePath(QStringLiteral("论文"));
    QVERIFY(QDir().mkpath(remembered) && QDir().mkpath(s.savePath("program")));
    rememberSaveFolder(remembered);
    const WorkingFolder standing(s.savePath("program"));
    NativeDialogConfirmer confirmer;
    s.download(QStringLiteral("10.1038/ng.3596"));
    QVERIFY(s.waitForEnd());
    QCOMPARE(confirmer.confirmed(), 1);
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{savedBox()});
    QCOMPARE(QDir(remembered).entryList(QDir::Files | QDir::Hidden), QStringList{"paper.pdf"});
    QVERIFY(QDir(s.savePath("program")).isEmpty());
    QCOMPARE(sameFile(rememberedSaveFolder()), sameFile(remembered));
}

void TestWindowsNative::frameNotResizable()
{
    // Wine and Windows alike tell the frame from the style: without a thick
    // frame no window manager lets it be dragged to another size.
    lintavo window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto style = GetWindowLongPtrW(reinterpret_cast<HWND>(window.winId()), GWL_STYLE);
    QVERIFY(style & WS_CAPTION);
    QVERIFY(style & WS_MINIMIZEBOX);
    QVERIFY(!(style & WS_THICKFRAME));
    QVERIFY(!(style & WS_MAXIMIZEBOX));
    QCOMPARE(window.size(), QSize(400, 160));
}

QTEST_MAIN(TestWindowsNative)
#include "tst_windowsnative.moc"
