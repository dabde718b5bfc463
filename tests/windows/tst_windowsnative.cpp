#include "expectedboxes.h"
#include "lintavo.h"
#include "logic/savename.h"
#include "mirrorsession.h"
#include "modals.h"
#include "settings/usersettings.h"
#include "systemtaskbar.h"

#include <QGuiApplication>
#include <QtTest>

#include <string>

#include <windows.h>

// What a Windows user meets of Windows' own: the system's save dialog, a
// window of its own that no test can fill in as it fills in Qt's, and the
// window's frame. On the "windows" platform, not offscreen.
Q_DECLARE_METATYPE(TaskbarMode)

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

// The entries of every drop-down list in the dialog, in order: the kinds of
// file it offers among them.
QStringList listEntries(HWND dialog)
{
    QStringList entries;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t kind[64] = {};
            GetClassNameW(child, kind, 64);
            if (std::wstring(kind) != L"ComboBox")
                return TRUE;
            auto *found = reinterpret_cast<QStringList *>(data);
            const auto count = SendMessageW(child, CB_GETCOUNT, 0, 0);
            for (WPARAM i = 0; count > 0 && i < WPARAM(count); ++i) {
                wchar_t text[512] = {};
                if (SendMessageW(child, CB_GETLBTEXTLEN, i, 0) < 511)
                    SendMessageW(child, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                *found << QString::fromWCharArray(text);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&entries));
    return entries;
}

// Confirms each save dialog of the system as it opened, as a person who only
// presses Enter would, after noting the kinds of file it offered.
class NativeDialogConfirmer : public QObject {
public:
    NativeDialogConfirmer()
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &NativeDialogConfirmer::poll);
        m_timer.start();
    }
    int confirmed() const { return m_confirmed; }
    QStringList entries() const { return m_entries; }

private:
    void poll()
    {
        const HWND dialog = nativeDialog(caption);
        if (!dialog || dialog == m_last)
            return;
        m_last = dialog;
        ++m_confirmed;
        m_entries = listEntries(dialog);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    }

    QTimer m_timer;
    HWND m_last = nullptr;
    int m_confirmed = 0;
    QStringList m_entries;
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
    void saveDialogOffersPdf();
    void longPathCompleted();
    void downloadOpensRememberedFolder();
    void frameNotResizable();
    void taskbarStates_data();
    void taskbarStates();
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
    const SaveAnswer answer = askSavePath(&window, caption, start);
    QCOMPARE(confirmer.confirmed(), 1);
    QCOMPARE(sameFile(answer.path), sameFile(start));
    QVERIFY(answer.pdfFilter);
}

void TestWindowsNative::saveDialogOffersPdf()
{
    // The system's dialog lists PDF files first, then all files; a name
    // without a suffix is saved as a PDF's.
    QTemporaryDir root;
    const QString start = root.filePath(QStringLiteral("遗传学"));
    QWidget window;
    window.show();
    NativeDialogConfirmer confirmer;
    const SaveAnswer answer = askSavePath(&window, caption, start);
    QCOMPARE(confirmer.confirmed(), 1);
    const QStringList entries = confirmer.entries();
    qInfo() << "the dialog's lists:" << entries << "it answered:" << answer.path;
    const int pdf = entries.indexOf(QStringLiteral("PDF 文件 (*.pdf)"));
    int all = -1;
    for (int i = 0; i < entries.size() && all < 0; ++i)
        if (entries.at(i).startsWith(QStringLiteral("所有文件")))
            all = i;
    QVERIFY2(pdf >= 0 && all > pdf, qPrintable(entries.join(QStringLiteral(" | "))));
    QVERIFY(answer.pdfFilter);
    // The dialog adds the default suffix itself; the completion keeps it.
    QCOMPARE(sameFile(answer.path), sameFile(start + QStringLiteral(".pdf")));
    QCOMPARE(completedSavePath(answer.path, answer.pdfFilter), answer.path);
}

void TestWindowsNative::longPathCompleted()
{
    // A path longer than Windows' old limit of 260: what the dialog hands
    // back, cut or not, is saved under the name it opened with.
    QTemporaryDir root;
    const QString name = QStringLiteral("ng.3596.pdf");
    const int folderLength =
        262 - int(name.size()) - 1 - int(QDir(root.path()).absolutePath().size()) - 1;
    QVERIFY(folderLength > 10);
    const QString folder = root.filePath(QString(folderLength, QLatin1Char('f')));
    QVERIFY(QDir().mkpath(folder));
    const QString start = QDir(folder).filePath(name);
    QCOMPARE(QDir::toNativeSeparators(start).size(), 262);
    QWidget window;
    window.show();
    NativeDialogConfirmer confirmer;
    const SaveAnswer answer = askSavePath(&window, caption, start);
    QCOMPARE(confirmer.confirmed(), 1);
    qInfo() << "a path of 262 characters came back as" << answer.path.size()
            << "characters:" << answer.path.right(24);
    QCOMPARE(sameFile(completedSavePath(answer.path, answer.pdfFilter)), sameFile(start));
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

void TestWindowsNative::taskbarStates_data()
{
    QTest::addColumn<TaskbarMode>("mode");
    QTest::addColumn<int>("percent");

    QTest::newRow("normal") << TaskbarMode::Normal << 40;
    QTest::newRow("no length known") << TaskbarMode::Indeterminate << 0;
    QTest::newRow("paused") << TaskbarMode::Paused << 40;
    QTest::newRow("error") << TaskbarMode::Error << 40;
    QTest::newRow("cleared") << TaskbarMode::None << 0;
}

void TestWindowsNative::taskbarStates()
{
    // Windows' taskbar list takes each state for the window's own button.
    QFETCH(TaskbarMode, mode);
    QFETCH(int, percent);
    lintavo window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SystemTaskbar taskbar(&window);
    QVERIFY(taskbar.show(mode, percent));
}

QTEST_MAIN(TestWindowsNative)
#include "tst_windowsnative.moc"
