// Why a download failed, as the user is told under the box: the words for
// each kind, the kind the network's errors and the file system give, and
// each through the real window against the local mirror's faults.
#include "engine/failurecause.h"
#include "engine/partfile.h"
#include "expectedboxes.h"
#include "failureprint.h"
#include "lintavotestpeer.h"
#include "logic/failure.h"
#include "mirrorsession.h"
#include "testpaper.h"
#include "windowparts.h"

#include <QTcpServer>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

using Peer = LintavoTestPeer;

// Checks the path from a failed download to the words shown for it, first piece by piece and then
// whole. Four table-driven tests call the mapping steps directly: a Failure to its text, a network
// error, a file that will not open and a system error code to a Failure. The last drives a real
// window against a faulty local mirror and compares the box's text with failureReason() itself, so
// the exact wording is pinned by the wording table alone. Qt Test pairs each slot with its _data
// slot by name and runs it once per row.
class TestFailureReasons : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void wording_data();
    void wording();
    void networkKinds_data();
    void networkKinds();
    void writeKinds_data();
    void writeKinds();
    void systemErrorKinds_data();
    void systemErrorKinds();
    void againstTheMirror_data();
    void againstTheMirror();
};

void TestFailureReasons::initTestCase()
{
    // Qt Test runs this slot before the others, and a failure here stops the whole run. Without
    // the test authority trusted, the mirror's ordinary https answers would fail as certificate
    // errors and hide the faults under test.
    QVERIFY(TestMirror::trustTestAuthority());
}

// Failure is filled in order: the kind, then the HTTP status, then the seconds waited. That is why
// NoAnswer rows carry a 0 in the middle: {NoAnswer, 0, 20} has no status and a wait of 20 seconds.
void TestFailureReasons::wording_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("reason");

    using K = FailureKind;
    QTest::newRow("host not found")
        << Failure{K::HostNotFound} << "找不到站点的服务器：站点地址可能有误，或其域名无法解析。";
    QTest::newRow("refused") << Failure{K::ConnectionRefused}
                             << "站点的服务器拒绝连接：它可能暂时没有运行，或端口不对。";
    QTest::newRow("no network") << Failure{K::NoNetwork} << "本机没有可用的网络连接，请检查网络。";
    QTest::newRow("certificate")
        << Failure{K::UntrustedCertificate}
        << "站点的安全证书不受信任（或已过期、与站点不符），为安全起见没有连接。";
    QTest::newRow("404") << Failure{K::HttpStatus, 404}
                         << "站点答复 HTTP 状态码 404：找不到所请求的内容。";
    QTest::newRow("403") << Failure{K::HttpStatus, 403} << "站点答复 HTTP 状态码 403：拒绝访问。";
    QTest::newRow("503") << Failure{K::HttpStatus, 503}
                         << "站点答复 HTTP 状态码 503：服务暂时不可用。";
    // 418 and 599 stand for codes without a phrase of their own: the number is still shown,
    // followed by the general words for 4xx or 5xx.
    QTest::newRow("another 4xx") << Failure{K::HttpStatus, 418}
                                 << "站点答复 HTTP 状态码 418：请求未被接受。";
    QTest::newRow("another 5xx") << Failure{K::HttpStatus, 599}
                                 << "站点答复 HTTP 状态码 599：服务器出错。";
    // A success code can be a failure too: 206 brings part of the content, so it must not read as
    // a refusal or a server error.
    QTest::newRow("a partial answer")
        << Failure{K::HttpStatus, 206} << "站点答复 HTTP 状态码 206：不是完整的答复。";
    QTest::newRow("a redirect left")
        << Failure{K::HttpStatus, 304} << "站点答复 HTTP 状态码 304：跳转没有完成。";
    QTest::newRow("an interim answer")
        << Failure{K::HttpStatus, 103} << "站点答复 HTTP 状态码 103：只是临时答复。";
    // Two different waits show that the number in the text comes from the failure and is not fixed
    // in the sentence.
    QTest::newRow("no answer in 20 s") << Failure{K::NoAnswer, 0, 20} << "站点在 20 秒内没有答复。";
    QTest::newRow("no answer in a minute")
        << Failure{K::NoAnswer, 0, 60} << "站点在 60 秒内没有答复。";
    QTest::newRow("no element") << Failure{K::NoPdfElement}
                                << "文章页面里没有找到PDF：这篇论文可能不在这个站点上。";
    QTest::newRow("not https") << Failure{K::NotHttpsLink}
                               << "页面给出的PDF地址不是安全的 https 地址，没有下载。";
    QTest::newRow("redirects") << Failure{K::TooManyRedirects}
                               << "站点的跳转次数过多（可能是循环跳转）。";
    QTest::newRow("to http") << Failure{K::InsecureRedirect}
                             << "站点要求跳转到不安全的 http 地址，已拒绝。";
    QTest::newRow("cut short") << Failure{K::CutShort}
                               << "连接在传输中途断开，收到的内容不完整，已丢弃。";
    QTest::newRow("not a whole PDF")
        << Failure{K::NotWholePdf} << "站点给出的不是完整的PDF文件，已丢弃。";
    QTest::newRow("folder missing")
        << Failure{K::FolderMissing} << "文件无法写入：所选的文件夹不存在。";
    QTest::newRow("not permitted")
        << Failure{K::NotPermitted}
        << "文件无法写入：没有写入权限（文件或文件夹是只读的，或属于其他用户）。";
    QTest::newRow("name too long") << Failure{K::NameTooLong} << "文件无法写入：文件名太长。";
    QTest::newRow("disk full") << Failure{K::DiskFull} << "文件无法写入：磁盘空间不足。";
    QTest::newRow("cannot write") << Failure{K::CannotWrite} << "文件无法写入所选位置。";
    QTest::newRow("anything else")
        << Failure{K::Unknown} << "与站点通信时出错，请稍后重试或切换站点。";
}

void TestFailureReasons::wording()
{
    QFETCH(Failure, failure);
    QFETCH(QString, reason);
    QCOMPARE(failureReason(failure), reason);
}

// A status of 0 means that no HTTP answer came before the error. networkUp is handed in as a plain
// value, so both states can be tested whatever the state of the machine running them.
void TestFailureReasons::networkKinds_data()
{
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("networkUp");
    QTest::addColumn<Failure>("failure");

    using E = QNetworkReply;
    using K = FailureKind;
    QTest::newRow("host not found")
        << E::HostNotFoundError << 0 << true << Failure{K::HostNotFound};
    // Same error and status as the row above; the missing network alone turns the blame from the
    // site's address to the user's connection.
    QTest::newRow("host not found, no network")
        << E::HostNotFoundError << 0 << false << Failure{K::NoNetwork};
    QTest::newRow("refused") << E::ConnectionRefusedError << 0 << true
                             << Failure{K::ConnectionRefused};
    // This error and the next mean no network by themselves, even when networkUp is true.
    QTest::newRow("network session failed")
        << E::NetworkSessionFailedError << 0 << true << Failure{K::NoNetwork};
    QTest::newRow("temporary network failure")
        << E::TemporaryNetworkFailureError << 0 << true << Failure{K::NoNetwork};
    // An unknown error tells nothing by itself, so networkUp decides: Unknown when a network is
    // up, NoNetwork when none is.
    QTest::newRow("network unreachable, a network up")
        << E::UnknownNetworkError << 0 << true << Failure{K::Unknown};
    QTest::newRow("network unreachable, none up")
        << E::UnknownNetworkError << 0 << false << Failure{K::NoNetwork};
    QTest::newRow("TLS handshake")
        << E::SslHandshakeFailedError << 0 << true << Failure{K::UntrustedCertificate};
    QTest::newRow("Qt's transfer timeout")
        << E::OperationCanceledError << 0 << true << Failure{K::NoAnswer, 0, 7};
    QTest::newRow("socket timeout") << E::TimeoutError << 0 << true << Failure{K::NoAnswer, 0, 7};
    // The status was fine, so the closed connection is the reason. With status 500 the same error
    // gives HttpStatus 500 further down, because a bad status explains more than the closing.
    QTest::newRow("closed mid-answer")
        << E::RemoteHostClosedError << 200 << true << Failure{K::CutShort};
    // Here the status does not win: a 302 or 301 is just the last hop, and the redirect error says
    // what went wrong.
    QTest::newRow("redirect loop")
        << E::TooManyRedirectsError << 302 << true << Failure{K::TooManyRedirects};
    QTest::newRow("to http") << E::InsecureRedirectError << 301 << true
                             << Failure{K::InsecureRedirect};
    QTest::newRow("404") << E::ContentNotFoundError << 404 << true << Failure{K::HttpStatus, 404};
    QTest::newRow("503") << E::ServiceUnavailableError << 503 << true
                         << Failure{K::HttpStatus, 503};
    QTest::newRow("a status above any error")
        << E::RemoteHostClosedError << 500 << true << Failure{K::HttpStatus, 500};
    // The pair of protocol errors differs in status alone: 103 is an answer that can be reported,
    // 0 leaves nothing to name.
    QTest::newRow("protocol error after a 1xx")
        << E::ProtocolFailure << 103 << true << Failure{K::HttpStatus, 103};
    QTest::newRow("protocol error, no answer")
        << E::ProtocolFailure << 0 << true << Failure{K::Unknown};
}

void TestFailureReasons::networkKinds()
{
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    QFETCH(bool, networkUp);
    QFETCH(Failure, failure);
    // The 7 is the timeout in seconds and comes back in the rows that expect {NoAnswer, 0, 7}.
    // Change both together.
    QCOMPARE(networkFailure(error, status, 7, networkUp), failure);
}

// The paths are relative to a fresh temporary folder that writeKinds() prepares with a locked
// subfolder and a read-only file.
void TestFailureReasons::writeKinds_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<Failure>("failure"); // Unknown: the file can be made there

    using K = FailureKind;
    QTest::newRow("folder missing") << "gone/paper.pdf" << Failure{K::FolderMissing};
    // 304 characters in all, above the 255 that common file systems allow for one name.
    QTest::newRow("name too long")
        << QString(300, QLatin1Char('x')) + ".pdf" << Failure{K::NameTooLong};
    QTest::newRow("read-only folder") << "locked/paper.pdf" << Failure{K::NotPermitted};
    // The folder around this file is writable, so the refusal has to come from the file's own
    // permissions.
    QTest::newRow("read-only file") << "read-only.pdf" << Failure{K::NotPermitted};
    QTest::newRow("a place that takes files") << "paper.pdf" << Failure{K::Unknown};
}

void TestFailureReasons::writeKinds()
{
    // The kind is the failed call's own, as the part file met it.
    QFETCH(QString, where);
    QFETCH(Failure, failure);
#ifdef Q_OS_UNIX
    // Permission bits do not hold root back, so the file would open and the row would fail for no
    // fault of the code. The other rows do not depend on permissions and still run.
    if (failure.kind == FailureKind::NotPermitted && ::geteuid() == 0)
        QSKIP("root may write anywhere");
#else
    if (where.startsWith(QLatin1String("locked")))
        QSKIP("a folder's read-only attribute does not stop new files on Windows");
#endif
    QTemporaryDir folder;
    const QString locked = folder.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(locked));
    // Read and execute without write: the folder can be entered, but no new file can be made in
    // it.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString readOnly = folder.filePath(QStringLiteral("read-only.pdf"));
    // The content has to be written before the next step takes the write permission away.
    writeFile(readOnly, userFile);
    QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
    // Declared after the temporary folder, so it runs before that folder's destructor, which could
    // otherwise be unable to delete the locked entries. It also runs when a failed check returns
    // early.
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    });
    const PartFile::Opened opened = PartFile::openFor(folder.filePath(where));
    // Compares two yes-or-no answers: there must be no file exactly when the row expects a
    // failure. For "paper.pdf" both sides are false, and the checks below are skipped.
    QCOMPARE(opened.file == nullptr, failure.kind != FailureKind::Unknown);
    if (!opened.file) {
        QCOMPARE(opened.failure, failure);
        QVERIFY(!opened.failure.detail.isEmpty()); // the call's own words, for the trace
    }
}

// The codes are the platform's own, so each system has its own table. The Windows constants are
// cast because Qt Test requires the value's type to match the int column exactly.
void TestFailureReasons::systemErrorKinds_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<Failure>("failure");

    using K = FailureKind;
#ifdef Q_OS_WIN
    QTest::newRow("path not found") << int(ERROR_PATH_NOT_FOUND) << Failure{K::FolderMissing};
    QTest::newRow("access denied") << int(ERROR_ACCESS_DENIED) << Failure{K::NotPermitted};
    QTest::newRow("name too long") << int(ERROR_FILENAME_EXCED_RANGE) << Failure{K::NameTooLong};
    QTest::newRow("disk full") << int(ERROR_DISK_FULL) << Failure{K::DiskFull};
    QTest::newRow("anything else") << int(ERROR_GEN_FAILURE) << Failure{K::CannotWrite};
#else
    QTest::newRow("no such folder") << ENOENT << Failure{K::FolderMissing};
    // ENOTDIR means that a part of the path is a file, so the folder asked for does not exist
    // there either.
    QTest::newRow("not a folder") << ENOTDIR << Failure{K::FolderMissing};
    QTest::newRow("permission") << EACCES << Failure{K::NotPermitted};
    QTest::newRow("read-only file system") << EROFS << Failure{K::NotPermitted};
    QTest::newRow("name too long") << ENAMETOOLONG << Failure{K::NameTooLong};
    QTest::newRow("no space") << ENOSPC << Failure{K::DiskFull};
    // A used-up quota counts as a full disk, since the user has run out of space either way. The
    // size limit in the next row does not: there may be plenty of space left.
    QTest::newRow("quota") << EDQUOT << Failure{K::DiskFull};
    QTest::newRow("file size limit") << EFBIG << Failure{K::CannotWrite};
    QTest::newRow("input/output") << EIO << Failure{K::CannotWrite};
#endif
}

void TestFailureReasons::systemErrorKinds()
{
    QFETCH(int, code);
    QFETCH(Failure, failure);
    const Failure got = fileFailure(code, QStringLiteral("the call's words"));
    // The row's failure has no detail while this one has, so the comparison holds only as long as
    // equality leaves detail out. The text is therefore checked separately.
    QCOMPARE(got, failure);
    QCOMPARE(got.detail, QStringLiteral("the call's words"));
}

// The fault strings are keys that againstTheMirror() looks up, in its comparisons or its route
// table. A key changed here alone would set up no fault, and the download would meet a working
// mirror.
void TestFailureReasons::againstTheMirror_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<SeenModal>("box");
    QTest::addColumn<Failure>("failure"); // what the box says under its text

    using K = FailureKind;
    // A machine without a network says so for a host it cannot look up.
    const Failure hostNotFound{networkIsUp() ? K::HostNotFound : K::NoNetwork};
    QTest::newRow("unknown host") << "unknown host" << pageFailedBox() << hostNotFound;
    QTest::newRow("refused port") << "refused" << pageFailedBox() << Failure{K::ConnectionRefused};
    QTest::newRow("untrusted certificate")
        << "untrusted" << pageFailedBox() << Failure{K::UntrustedCertificate};
    QTest::newRow("page 404") << "page 404" << pageFailedBox() << Failure{K::HttpStatus, 404};
    QTest::newRow("page silent") << "page silent" << pageFailedBox() << Failure{K::NoAnswer, 0, 1};
    QTest::newRow("page without the element")
        << "no element" << pageFailedBox() << Failure{K::NoPdfElement};
    // The same 404 as for the page, but met while fetching the PDF: the reason stays the same and
    // the box around it changes.
    QTest::newRow("PDF 404") << "pdf 404" << transferFailedBox() << Failure{K::HttpStatus, 404};
    QTest::newRow("PDF silent") << "pdf silent" << transferFailedBox()
                                << Failure{K::NoAnswer, 0, 1};
    QTest::newRow("PDF cut short") << "cut" << transferFailedBox() << Failure{K::CutShort};
    QTest::newRow("PDF head, HTML tail")
        << "html tail" << transferFailedBox() << Failure{K::NotWholePdf};
    QTest::newRow("a page where the PDF should be")
        << "page for pdf" << transferFailedBox() << Failure{K::NotWholePdf};
    QTest::newRow("unwritable path: folder missing")
        << "folder missing" << saveFailedBox() << Failure{K::FolderMissing};
}

void TestFailureReasons::againstTheMirror()
{
    QFETCH(QString, fault);
    QFETCH(SeenModal, box);
    QFETCH(Failure, failure);

    MirrorSession s;
    // In milliseconds, and the source of the 1 in the {NoAnswer, 0, 1} rows.
    engineOf(*s.window)->setTransferTimeout(1000); // silence ends in a second
    TestMirror untrusted;
    QVERIFY(untrusted.listen(TestMirror::Certificate::Untrusted));
    QTcpServer closed;
    // Listening without a port number lets the system pick a free one. Once closed, nothing
    // listens there, so a connection to it is refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    // The working paper is served first; the row's faulty route is set over it below, so
    // everything but the fault behaves normally.
    s.servePaper(MirrorRoute::body(paper));
    MirrorRoute silent;
    silent.neverAnswer = true;
    MirrorRoute cut = MirrorRoute::body(paper);
    // The paper has to be longer than these 100,000 bytes, or nothing would be cut off.
    cut.dropAfterBytes = 100 * 1000;
    const QByteArray html = "<html><body><p>Service unavailable</p></body></html>\n";
    if (fault == QLatin1String("unknown host"))
        Peer::setWebSite(*s.window, QStringLiteral("https://lintavo-test.invalid/"));
    else if (fault == QLatin1String("refused"))
        Peer::setWebSite(*s.window, QStringLiteral("https://127.0.0.1:%1/").arg(closedPort));
    else if (fault == QLatin1String("untrusted"))
        Peer::setWebSite(*s.window, untrusted.baseUrl());
    // Each fault maps to the path it spoils and the answer given there. "html tail" sends the
    // paper's first 50,000 bytes and then HTML, so it begins as a PDF but does not end as one.
    const QHash<QString, QPair<QByteArray, MirrorRoute>> routes{
        {"page 404", {pagePath, MirrorRoute::body(html, 404)}},
        {"page silent", {pagePath, silent}},
        {"no element", {pagePath, MirrorRoute::body(html)}},
        {"pdf 404", {pdfPath, MirrorRoute::body(html, 404)}},
        {"pdf silent", {pdfPath, silent}},
        {"cut", {pdfPath, cut}},
        {"html tail", {pdfPath, MirrorRoute::body(paper.left(50 * 1000) + html)}},
        {"page for pdf", {pdfPath, MirrorRoute::body(html)}}};
    // The faults of site address and save path are not in the table and leave the mirror's routes
    // as they are.
    if (routes.contains(fault))
        s.mirror.setRoute(routes.value(fault).first, routes.value(fault).second);
    // For the missing folder the path points into "gone", which is not created here. The other
    // rows save over a file the user already has, so its survival can be checked.
    const QString path = fault == QLatin1String("folder missing")
                             ? s.savePath(QStringLiteral("gone/paper.pdf"))
                             : s.placeUserFile();

    QVERIFY(s.downloadToEnd(path));
    // Exactly one box may appear, and this check also makes sure the list is not empty before
    // first() is called.
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{box});
    QCOMPARE(s.driver.boxes().first().informative, failureReason(failure));
    // Nothing of the failed download is left, and the user's file is as it was.
    if (fault != QLatin1String("folder missing")) {
        QCOMPARE(readFile(path), userFile);
        // Lists the whole folder, so a partial file left under another name would show up here.
        QCOMPARE(s.filesInFolder(), QStringList{QStringLiteral("paper.pdf")});
    }
}

QTEST_MAIN(TestFailureReasons)
#include "tst_failurereasons.moc"
