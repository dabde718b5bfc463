// The proxy the mirrors are reached through: the set-up dialog's choice and
// how the settings file keeps it, and each choice against the test mirror's
// own proxy: used for the warm connection, the page, the PDF and a range,
// refused, asking for a password, or bypassed.
#include "engine/failurecause.h"
#include "engine/networkproxy.h"
#include "engine/rangesegment.h"
#include "expectedboxes.h"
#include "failureprint.h"
#include "logic/proxychoice.h"
#include "mirrorsession.h"
#include "settings/usersettings.h"
#include "sitesetupdialog.h"
#include "testpaper.h"
#include "testproxy.h"
#include "testsettings.h"
#include "tracecapture.h"
#include "windowparts.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRadioButton>
#include <QTcpServer>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

Q_DECLARE_METATYPE(TestProxy::Answer)
Q_DECLARE_METATYPE(ProxyChoice::Mode)

namespace {
using Mode = ProxyChoice::Mode;

// The program's settings in a folder of the test's own while it lives.
struct OwnSettings {
    // The constructor's body runs when folder already exists, and the destructor's before it is
    // deleted, so the settings do not point to a folder that is gone. Declare it before whatever
    // reads the settings, such as the window a MirrorSession opens.
    OwnSettings() { useSettingsFolder(folder.path()); }
    ~OwnSettings() { useSettingsFolder(qEnvironmentVariable("LINTAVO_TEST_SETTINGS")); }
    QString settingsFile() const { return settingsFileIn(folder.path()); }
    QTemporaryDir folder;
};

#ifdef Q_OS_WIN
const wchar_t internetSettings[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const wchar_t connections[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// Creates the key if it is missing and writes the raw bytes of data, so the caller must supply the
// form the type demands, with the ending zero for a string. A key that cannot be opened stops the
// whole run, since the tests would otherwise go on without the proxy they are about.
void setValue(const wchar_t *key, const wchar_t *name, DWORD type, const QByteArray &data)
{
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened,
                        nullptr) != ERROR_SUCCESS)
        qFatal("cannot open the user's Internet settings");
    RegSetValueExW(opened, name, 0, type, reinterpret_cast<const BYTE *>(data.constData()),
                   DWORD(data.size()));
    RegCloseKey(opened);
}

// Deletes the value and does not bring back an earlier one, which is why only Wine's prefix may be
// changed (see maySetSystemProxy).
void removeValue(const wchar_t *key, const wchar_t *name)
{
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name);
}

QByteArray dword(quint32 value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

// What Internet Options writes for "use a proxy server": the flags (direct
// and proxy), the server and the names that bypass it, no script.
QByteArray connectionSettings(const QByteArray &server)
{
    const quint32 magic = 0x46;
    const quint32 flags = 0x1 | 0x2;
    return dword(magic) + dword(1) + dword(flags) + dword(quint32(server.size())) + server +
           dword(0) + dword(0) + QByteArray(32, '\0');
}

bool underWine()
{
    // Wine's ntdll exports this function and Windows' own does not. The library is present in each
    // process, so its handle can be had without loading it.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}
#endif

// The system's proxy set to `address` ("host:port") while it lives, as a
// user sets it: in the environment on Linux, in the user's Internet
// settings on Windows, both the values Internet Options shows and the
// connection's settings, which Wine hands to Qt.
struct SystemProxy {
    // The setting holds from here to the end of the object's scope, also when a QVERIFY returns
    // early, so one test does not leave its proxy to the next.
    explicit SystemProxy(const QString &address)
    {
#ifdef Q_OS_WIN
        const std::wstring server = address.toStdWString();
        setValue(internetSettings, L"ProxyEnable", REG_DWORD, dword(1));
        // REG_SZ counts its ending zero and is in wide characters: 14 characters become 15 * 2 =
        // 30 bytes.
        setValue(internetSettings, L"ProxyServer", REG_SZ,
                 QByteArray(reinterpret_cast<const char *>(server.c_str()),
                            int((server.size() + 1) * sizeof(wchar_t))));
        setValue(connections, L"DefaultConnectionSettings", REG_BINARY,
                 connectionSettings(address.toLatin1()));
#else
        qputenv("https_proxy", QStringLiteral("http://%1").arg(address).toUtf8());
#endif
    }
    ~SystemProxy()
    {
#ifdef Q_OS_WIN
        removeValue(internetSettings, L"ProxyEnable");
        removeValue(internetSettings, L"ProxyServer");
        removeValue(connections, L"DefaultConnectionSettings");
#else
        // An empty value stands for no proxy, as the last check of systemSettingsRead confirms.
        qputenv("https_proxy", QByteArray());
#endif
    }
};

// The tests set the system's proxy: a real Windows user's is left alone.
bool maySetSystemProxy()
{
#ifdef Q_OS_WIN
    return underWine();
#else
    return true;
#endif
}
constexpr const char *realWindows =
    "the system's proxy is set only under Wine, in the tests' prefix";

// Windows sends no loopback address through the system's proxy, nor does Qt
// there: the test mirror on 127.0.0.1 is always reached directly. That the
// system's proxy is taken is proven for an outside name instead.
bool systemProxyReachesLoopback()
{
#ifdef Q_OS_WIN
    return false;
#else
    return true;
#endif
}
constexpr const char *loopbackBypassed =
    "Windows reaches a loopback address without the system's proxy (systemSettingsRead)";

// An address where nothing listens.
QString closedAddress()
{
    // The system picks a free port, the text is made while the server still listens, and the
    // server closes on return. A connection to the port is then refused at once rather than left
    // to time out.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    return QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
}

// The form in which a CONNECT names its target, host and port, to compare with what TestProxy
// recorded.
QByteArray hostOf(const TestMirror &mirror)
{
    return "127.0.0.1:" + QByteArray::number(mirror.port());
}
} // namespace

// Goes from the parts to the whole: reading the system's setting, parsing and saving the choice,
// the dialog, the naming of failures, then downloads through a live proxy and mirror. The way a
// request took is told by ports: TestProxy lists those of its tunnels, and the mirror notes the
// port each request came from.
class TestProxyChoice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void systemSettingsRead();
    void addresses_data();
    void addresses();
    void settingsFile_data();
    void settingsFile();
    void savedAsChanged();
    void dialog();
    void failureKinds_data();
    void failureKinds();
    void window_data();
    void window();
    void setUpUsedAtOnce();
    void range_data();
    void range();
};

void TestProxyChoice::initTestCase()
{
    // The https connections to the test mirror rest on this trust, so it comes before the other
    // slots; a failure here ends the run without them.
    QVERIFY(TestMirror::trustTestAuthority());
}

void TestProxyChoice::systemSettingsRead()
{
    // The system's setting, as a user makes it, is the one taken for an
    // outside name; a loopback one on Windows is always reached directly.
    if (!maySetSystemProxy())
        QSKIP(realWindows);
    const QUrl outside(QStringLiteral("https://mirror.lintavo.example/10.1038/ng.3596"));
    const QUrl loopback(QStringLiteral("https://127.0.0.1:8443/10.1038/ng.3596"));
    QNetworkAccessManager network;
    useProxy(network, ProxyChoice());
    {
        const SystemProxy system(QStringLiteral("127.0.0.1:3128"));
        // Asks the factory only; nothing is connected, so the outside name need not exist.
        const QList<QNetworkProxy> proxies =
            network.proxyFactory()->queryProxy(QNetworkProxyQuery(outside));
        QVERIFY(!proxies.isEmpty());
        QCOMPARE(proxies.first().type(), QNetworkProxy::HttpProxy);
        QCOMPARE(proxies.first().hostName(), QStringLiteral("127.0.0.1"));
        QCOMPARE(proxies.first().port(), quint16(3128));
        QVERIFY(goesThroughProxy(network, outside));
        QCOMPARE(goesThroughProxy(network, loopback), systemProxyReachesLoopback());
    }
    // The same manager now goes direct, so the system's setting is looked up at each query and not
    // kept from the time useProxy was called.
    QVERIFY(!goesThroughProxy(network, outside));
}

// An empty problem marks an address that will do; for the others the host is to be empty and the
// port 0. A wrong port, an empty field and a space have messages of their own, and the other
// faults get the general form.
void TestProxyChoice::addresses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    const QString form = QStringLiteral("代理地址须为 host:port，例如 127.0.0.1:3128");
    const QString badPort = QStringLiteral("端口须为 1–65535 之间的数字");
    QTest::newRow("an address") << "127.0.0.1:3128"
                                << ""
                                << "127.0.0.1" << 3128;
    QTest::newRow("a name") << "proxy.corp.example:8080"
                            << ""
                            << "proxy.corp.example" << 8080;
    QTest::newRow("a name in capitals") << "Proxy.Corp:80"
                                        << ""
                                        << "proxy.corp" << 80;
    QTest::newRow("IPv6 in brackets") << "[::1]:3128"
                                      << ""
                                      << "::1" << 3128;
    QTest::newRow("the highest port") << "proxy:65535"
                                      << ""
                                      << "proxy" << 65535;
    QTest::newRow("empty") << ""
                           << "请填写代理的 host:port"
                           << "" << 0;
    QTest::newRow("no port") << "127.0.0.1" << form << "" << 0;
    QTest::newRow("an empty port") << "127.0.0.1:" << badPort << "" << 0;
    QTest::newRow("port 0") << "127.0.0.1:0" << badPort << "" << 0;
    // 65536 does not fit a quint16 and would wrap to 0, so the range has to be checked on a wider
    // number.
    QTest::newRow("port too high") << "127.0.0.1:65536" << badPort << "" << 0;
    // Only digits count as a port; a number parser that accepts a sign would let this through.
    QTest::newRow("a sign") << "127.0.0.1:+80" << badPort << "" << 0;
    QTest::newRow("no host") << ":3128" << form << "" << 0;
    QTest::newRow("a scheme") << "http://127.0.0.1:3128" << form << "" << 0;
    QTest::newRow("a user") << "me@proxy:3128" << form << "" << 0;
    QTest::newRow("a path") << "proxy/x:3128" << form << "" << 0;
    // With several colons the port cannot be told from the address, so IPv6 needs the brackets.
    QTest::newRow("IPv6 without brackets") << "::1:3128" << form << "" << 0;
    QTest::newRow("a space") << "proxy :3128"
                             << "地址中不能有空格或控制字符"
                             << "" << 0;
}

// proxyAddressProblem gives the text and parseProxyAddress the parts; the two must agree on which
// addresses will do.
void TestProxyChoice::addresses()
{
    QFETCH(QString, typed);
    QFETCH(QString, problem);
    QFETCH(QString, host);
    QFETCH(int, port);
    QCOMPARE(proxyAddressProblem(typed), problem);
    QString parsedHost;
    quint16 parsedPort = 0;
    QCOMPARE(parseProxyAddress(typed, &parsedHost, &parsedPort), problem.isEmpty());
    QCOMPARE(parsedHost, host);
    QCOMPARE(int(parsedPort), port);
}

// An unusable setting falls back to the system's proxy and leaves a trace line naming its key and
// value; the rest of the read goes on.
void TestProxyChoice::settingsFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<ProxyChoice::Mode>("mode");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("ignored"); // the trace lines of values passed over

    const QStringList none;
    const QString ignoredMode = QStringLiteral("设置无效，已忽略： \"proxy/mode\" \"%1\"");
    QTest::newRow("no file: the system's") << QByteArray() << Mode::System << "" << none;
    QTest::newRow("none") << QByteArray("[proxy]\nmode=none\n") << Mode::None << "" << none;
    QTest::newRow("none, as Notepad may capitalize it")
        << QByteArray("[proxy]\nmode=None\n") << Mode::None << "" << none;
    QTest::newRow("manual") << QByteArray("[proxy]\nmode=manual\naddress=10.0.0.1:3128\n")
                            << Mode::Manual << "10.0.0.1:3128" << none;
    QTest::newRow("system, an address kept for later")
        << QByteArray("[proxy]\nmode=system\naddress=10.0.0.1:3128\n") << Mode::System
        << "10.0.0.1:3128" << none;
    QTest::newRow("an unknown mode") << QByteArray("[proxy]\nmode=auto\n") << Mode::System << ""
                                     << QStringList{ignoredMode.arg("auto")};
    // Only the mode is reported, as there is no address to call wrong. With a bad one, in the next
    // row, the address is reported first and dropped, which leaves manual without one and brings
    // the second line.
    QTest::newRow("manual without an address")
        << QByteArray("[proxy]\nmode=manual\n") << Mode::System << ""
        << QStringList{ignoredMode.arg("manual")};
    QTest::newRow("manual, an address that will not do")
        << QByteArray("[proxy]\nmode=manual\naddress=10.0.0.1\n") << Mode::System << ""
        << QStringList{QStringLiteral("设置无效，已忽略： \"proxy/address\" \"10.0.0.1\""),
                       ignoredMode.arg("manual")};
}

void TestProxyChoice::settingsFile()
{
    QFETCH(QByteArray, file);
    QFETCH(ProxyChoice::Mode, mode);
    QFETCH(QString, address);
    QFETCH(QStringList, ignored);
    OwnSettings own;
    // isNull and not isEmpty: the first row's QByteArray() means no file at all.
    if (!file.isNull())
        writeFile(own.settingsFile(), file);
    // Made before the read, so that it is there to catch the lines written during it.
    TraceCapture trace;
    const ProxyChoice read = readUserSettings(*openUserSettings()).proxy;
    QCOMPARE(read.mode, mode);
    QCOMPARE(read.address, address);
    QCOMPARE(trace.startingWith(QStringLiteral("设置无效")), ignored);
}

void TestProxyChoice::savedAsChanged()
{
    // Only what changed is written; the user's other keys and comments in
    // the file are Qt's to rewrite, as for the sites.
    OwnSettings own;
    const ProxyChoice manual{Mode::Manual, QStringLiteral("10.0.0.1:3128")};
    QVERIFY(saveUserProxy(manual, ProxyChoice()));
    QCOMPARE(readUserSettings(*openUserSettings()).proxy, manual);
    // Only the mode differs from manual, so the address should be found untouched in the file at
    // the end.
    const ProxyChoice none{Mode::None, manual.address};
    QVERIFY(saveUserProxy(none, manual));
    QCOMPARE(readUserSettings(*openUserSettings()).proxy, none);
    QFile file(own.settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // In the order Qt keeps the keys, which is not the same on every platform.
    QList<QByteArray> lines = file.readAll().split('\n');
    // The section's line must stay first, so the sorting starts after it. The empty entry comes
    // from the line break at the end of the file and sorts to the front.
    std::sort(lines.begin() + 1, lines.end());
    QCOMPARE(lines, (QList<QByteArray>{"[proxy]", "", "address=10.0.0.1:3128", "mode=none"}));
}

void TestProxyChoice::dialog()
{
    // "代理：系统设置 / 不使用 / 手动 host:port": the address is asked for,
    // and checked, only for a manual proxy.
    UserSettings now;
    // Sites and a contact address are filled in, so that in the steps below Save depends on the
    // proxy alone.
    now.sites = QStringList{"https://a.org/", "https://b.org/", "https://c.org/"};
    now.contactEmail = QStringLiteral("help@lintavo.example");
    SiteSetupDialog dialog(now, QStringLiteral("/x/lintavo.conf"), nullptr, nullptr);
    auto *system = dialog.findChild<QRadioButton *>(QStringLiteral("proxySystem"));
    auto *none = dialog.findChild<QRadioButton *>(QStringLiteral("proxyNone"));
    auto *manual = dialog.findChild<QRadioButton *>(QStringLiteral("proxyManual"));
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("proxyEdit"));
    auto *note = dialog.findChild<QLabel *>(QStringLiteral("proxyNote"));
    auto *save = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
    QVERIFY(system && none && manual && edit && note && save);
    QCOMPARE(system->text() + none->text() + manual->text(), QStringLiteral("系统设置不使用手动"));
    QVERIFY(system->isChecked());
    QVERIFY(!edit->isEnabled());
    QCOMPARE(edit->placeholderText(), QStringLiteral("host:port"));

    manual->click();
    QVERIFY(edit->isEnabled());
    // Choosing manual checks the still empty field at once, so Save is barred before a key is
    // pressed.
    QCOMPARE(note->text(), QStringLiteral("请填写代理的 host:port"));
    QVERIFY(!save->isEnabled());
    // Outer spaces are trimmed before the check, unlike one inside the address, which is an error.
    QTest::keyClicks(edit, QStringLiteral(" 127.0.0.1:3128 "));
    QCOMPARE(note->text(), QString());
    QVERIFY(save->isEnabled());
    QCOMPARE(dialog.settings().proxy,
             (ProxyChoice{Mode::Manual, QStringLiteral("127.0.0.1:3128")}));

    // Another choice keeps what was typed, and needs no address.
    QTest::keyClick(edit, Qt::Key_Backspace);
    // The backspace took the trailing space, so the x follows the port directly and 3128x is no
    // number.
    QTest::keyClicks(edit, QStringLiteral("x"));
    QVERIFY(!save->isEnabled());
    none->click();
    // The wrong address is still in the field, but with no proxy in use it no longer holds up
    // Save.
    QVERIFY(save->isEnabled());
    QVERIFY(!edit->isEnabled());
    QCOMPARE(note->text(), QString());
    QCOMPARE(dialog.settings().proxy.mode, Mode::None);

    // It opens on the choice in use.
    now.proxy = {Mode::Manual, QStringLiteral("proxy:8080")};
    SiteSetupDialog again(now, QStringLiteral("/x/lintavo.conf"), nullptr, nullptr);
    QVERIFY(again.findChild<QRadioButton *>(QStringLiteral("proxyManual"))->isChecked());
    QCOMPARE(again.findChild<QLineEdit *>(QStringLiteral("proxyEdit"))->text(),
             QStringLiteral("proxy:8080"));
    QVERIFY(again.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->isEnabled());
}

// Failures of the proxy are told from those of the site behind it, partly by the error and partly
// by whether a proxy was used at all. A status of 0 means that no HTTP answer came.
void TestProxyChoice::failureKinds_data()
{
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<Failure>("failure");

    using E = QNetworkReply;
    using K = FailureKind;
    QTest::newRow("a password asked")
        << E::ProxyAuthenticationRequiredError << 0 << true << Failure{K::ProxyNeedsPassword};
    // The 407 comes from the proxy, so it must not be reported as the site's HTTP status, unlike
    // the 404 below.
    QTest::newRow("a password asked, status 407")
        << E::ProxyAuthenticationRequiredError << 407 << true << Failure{K::ProxyNeedsPassword};
    QTest::newRow("the proxy refused")
        << E::ProxyConnectionRefusedError << 0 << true << Failure{K::ProxyRefused};
    QTest::newRow("the proxy closed")
        << E::ProxyConnectionClosedError << 0 << true << Failure{K::ProxyRefused};
    QTest::newRow("the proxy timed out")
        << E::ProxyTimeoutError << 0 << true << Failure{K::ProxyRefused};
    // How Qt reports a CONNECT denied, or a proxy port that refuses.
    QTest::newRow("unknown, through a proxy")
        << E::UnknownNetworkError << 0 << true << Failure{K::ProxyRefused};
    // Without a proxy there is nothing to blame it on, so the same error stays Unknown.
    QTest::newRow("unknown, direct") << E::UnknownNetworkError << 0 << false << Failure{K::Unknown};
    // The proxy tells of the site: the site's own reasons.
    QTest::newRow("the site not found by the proxy")
        << E::HostNotFoundError << 0 << true << Failure{K::HostNotFound};
    QTest::newRow("the site refused the proxy")
        << E::ConnectionRefusedError << 0 << true << Failure{K::ConnectionRefused};
    QTest::newRow("the site's 404")
        << E::ContentNotFoundError << 404 << true << Failure{K::HttpStatus, 404};
    QTest::newRow("the site's certificate")
        << E::SslHandshakeFailedError << 0 << true << Failure{K::UntrustedCertificate};
}

void TestProxyChoice::failureKinds()
{
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    QFETCH(bool, throughProxy);
    QFETCH(Failure, failure);
    QCOMPARE(networkFailure(error, status, 7, true, throughProxy), failure);
}

// through is false where the proxy refuses or asks for a password: it is asked, but no tunnel
// opens. In the row for none the proxy would tunnel, yet nothing may reach it.
void TestProxyChoice::window_data()
{
    QTest::addColumn<ProxyChoice::Mode>("mode");
    QTest::addColumn<bool>("listening"); // false: nothing at the proxy's address
    QTest::addColumn<TestProxy::Answer>("answer");
    QTest::addColumn<bool>("through");    // every connection to the mirror went through it
    QTest::addColumn<Failure>("failure"); // Unknown: saved

    using A = TestProxy::Answer;
    using K = FailureKind;
    QTest::newRow("manual") << Mode::Manual << true << A::Tunnel << true << Failure{};
    QTest::newRow("the system's") << Mode::System << true << A::Tunnel << true << Failure{};
    QTest::newRow("none, the system's bypassed")
        << Mode::None << true << A::Tunnel << false << Failure{};
    QTest::newRow("manual, refused")
        << Mode::Manual << true << A::Refuse << false << Failure{K::ProxyRefused};
    QTest::newRow("manual, nothing there")
        << Mode::Manual << false << A::Tunnel << false << Failure{K::ProxyRefused};
    QTest::newRow("manual, a password asked")
        << Mode::Manual << true << A::NeedPassword << false << Failure{K::ProxyNeedsPassword};
    QTest::newRow("the system's, refused")
        << Mode::System << true << A::Refuse << false << Failure{K::ProxyRefused};
    QTest::newRow("the system's, a password asked")
        << Mode::System << true << A::NeedPassword << false << Failure{K::ProxyNeedsPassword};
}

void TestProxyChoice::window()
{
    if (!maySetSystemProxy())
        QSKIP(realWindows);
    QFETCH(ProxyChoice::Mode, mode);
    if (mode == Mode::System && !systemProxyReachesLoopback())
        QSKIP(loopbackBypassed);
    QFETCH(bool, listening);
    QFETCH(TestProxy::Answer, answer);
    QFETCH(bool, through);
    QFETCH(Failure, failure);

    // Own settings, system proxy and settings file must all be in place before the MirrorSession,
    // whose window reads them and connects as it opens.
    OwnSettings own;
    TestProxy proxy;
    QVERIFY(proxy.listen());
    proxy.setAnswer(answer);
    const QString address = listening ? proxy.address() : closedAddress();
    // The system's proxy is set whatever the choice: "none" must pass it by.
    const SystemProxy system(address);
    // The address is written for each mode, so none is also shown to ignore an address it finds in
    // the file.
    writeFile(own.settingsFile(), "[proxy]\nmode=" + proxyModeName(mode).toUtf8() +
                                      "\naddress=" + address.toUtf8() + "\n");
    MirrorSession s;
    s.servePaper(MirrorRoute::body(paper));
    const bool saved = failure.kind == FailureKind::Unknown;
    const bool asked = mode != Mode::None && listening;
    // The selected mirror is connected to as the window opens: that way too.
    if (asked)
        QVERIFY(QTest::qWaitFor([&] { return !proxy.connectTargets().isEmpty(); }));
    // Waits for the warm connection's TLS handshake, so that a tunnel carrying it is already in
    // the count that follows.
    if (saved)
        QVERIFY(QTest::qWaitFor([&] { return s.mirror.encryptedConnections() == 1; }));
    QCOMPARE(proxy.tunnelPorts().size(), through ? 1 : 0);

    const QString path = s.savePath(QStringLiteral("paper.pdf"));
    QVERIFY(s.downloadToEnd(path));
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{saved ? savedBox() : pageFailedBox()});
    if (saved) {
        QCOMPARE(readFile(path), paper);
        QCOMPARE(s.mirror.requestedPaths(), (QList<QByteArray>{pagePath, pdfPath}));
    } else {
        QCOMPARE(s.driver.boxes().first().informative, failureReason(failure));
        // A refusing proxy must not lead to a direct try: no request reaches the mirror and no
        // file is left.
        QVERIFY(s.mirror.requests().isEmpty());
        QVERIFY(!QFile::exists(path));
    }
    // The page and the PDF came through the proxy's tunnels, or none at all.
    for (const MirrorRequest &request : s.mirror.requests())
        QCOMPARE(proxy.tunnelPorts().contains(request.clientPort), through);
    QCOMPARE(proxy.connectTargets().isEmpty(), !asked);
    for (const QByteArray &target : proxy.connectTargets())
        QCOMPARE(target, hostOf(s.mirror));
}

void TestProxyChoice::setUpUsedAtOnce()
{
    if (!maySetSystemProxy())
        QSKIP(realWindows);
    if (!systemProxyReachesLoopback())
        QSKIP(loopbackBypassed);
    // The set-up dialog's choice counts from the next request on, and is
    // kept in the user's file for the next start.
    OwnSettings own;
    TestProxy proxy;
    QVERIFY(proxy.listen());
    const SystemProxy system(proxy.address());
    MirrorSession s;
    s.servePaper(MirrorRoute::body(paper));
    // With no settings file the window starts on the system's proxy, so its warm connection is a
    // tunnel. It is open when the choice changes below, and no request may go over it then.
    QVERIFY(QTest::qWaitFor([&] { return proxy.tunnelPorts().size() == 1; }));
    auto *setUp = s.window->findChild<QAction *>(QStringLiteral("siteSetupAction"));
    const QStringList sites{s.mirror.baseUrl(), s.mirror.baseUrl(), s.mirror.baseUrl()};

    // The driver gets its answers before the trigger, for the lines after it expect the dialog
    // done and the choice saved.
    s.driver.answerSiteSetup(sites);
    s.driver.chooseProxy(QStringLiteral("proxyNone"));
    setUp->trigger();
    QCOMPARE(s.trace.startingWith(QStringLiteral("代理已设置：")),
             QStringList{QStringLiteral("代理已设置： \"none\" \"\"")});
    QCOMPARE(readUserSettings(*openUserSettings()).proxy.mode, Mode::None);
    QVERIFY(s.downloadToEnd(s.savePath(QStringLiteral("direct.pdf"))));
    QCOMPARE(s.driver.boxes().last(), savedBox());
    QVERIFY(!s.mirror.requests().isEmpty());
    for (const MirrorRequest &request : s.mirror.requests())
        QVERIFY(!proxy.tunnelPorts().contains(request.clientPort));
    // Counted here so that the next download has to open a new tunnel and is not credited with the
    // first.
    const int tunnels = proxy.tunnelPorts().size();

    s.driver.answerSiteSetup(sites);
    s.driver.chooseProxy(QStringLiteral("proxyManual"), proxy.address());
    setUp->trigger();
    QCOMPARE(readUserSettings(*openUserSettings()).proxy,
             (ProxyChoice{Mode::Manual, proxy.address()}));
    // The direct download's requests stay on the mirror's record; mid(before) leaves them out.
    const int before = s.mirror.requests().size();
    QVERIFY(s.downloadToEnd(s.savePath(QStringLiteral("proxied.pdf"))));
    QCOMPARE(s.driver.boxes().last(), savedBox());
    QVERIFY(proxy.tunnelPorts().size() > tunnels);
    for (const MirrorRequest &request : s.mirror.requests().mid(before))
        QVERIFY(proxy.tunnelPorts().contains(request.clientPort));
}

// The system's proxy is set to the same address in each row, so for none a request that strayed
// through it would show.
void TestProxyChoice::range_data()
{
    QTest::addColumn<ProxyChoice::Mode>("mode");
    QTest::addColumn<bool>("through");

    QTest::newRow("manual") << Mode::Manual << true;
    QTest::newRow("the system's") << Mode::System << true;
    QTest::newRow("none") << Mode::None << false;
}

void TestProxyChoice::range()
{
    if (!maySetSystemProxy())
        QSKIP(realWindows);
    // A range has a network manager of its own; it goes the way the
    // transfer's own does.
    QFETCH(ProxyChoice::Mode, mode);
    QFETCH(bool, through);
    if (mode == Mode::System && !systemProxyReachesLoopback())
        QSKIP(loopbackBypassed);
    TestMirror mirror;
    QVERIFY(mirror.listen());
    // The route offers ranges and an ETag, and the segment below is given the same ETag and the
    // paper's full size.
    MirrorRoute pdf = MirrorRoute::body(paper);
    pdf.acceptRanges = true;
    pdf.etag = "\"v1\"";
    mirror.setRoute(pdfPath, pdf);
    TestProxy proxy;
    QVERIFY(proxy.listen());
    const SystemProxy system(proxy.address());
    QNetworkAccessManager first;
    useProxy(first, {mode, proxy.address()});

    const QNetworkRequest request(QUrl(mirror.baseUrl() + QLatin1String("files/paper.pdf")));
    RangeSegment segment(request, first, 64 * 1024, 1000, 2000, paper.size(), pdf.etag, nullptr);
    QVERIFY(QTest::qWaitFor([&] { return segment.hasEnded(); }));
    QVERIFY(segment.isProven());
    // Asked a little wider than its own part, to compare with its neighbours'.
    QCOMPARE(segment.takeBytes(),
             paper.mid(segment.askedFrom(), segment.askedTo() - segment.askedFrom()));
    QCOMPARE(mirror.rangeRequests(pdfPath).size(), 1);
    QCOMPARE(proxy.tunnelPorts().contains(mirror.requests().first().clientPort), through);
    // The whole list is compared, so a second CONNECT or another target would fail.
    QCOMPARE(proxy.connectTargets(),
             through ? QList<QByteArray>{hostOf(mirror)} : QList<QByteArray>());
}

// Makes an application object, which the dialogs and the window need, and with it the event loop
// that the waits for network replies run on.
QTEST_MAIN(TestProxyChoice)
#include "tst_proxy.moc"
