/*
 * Words a Failure in Chinese and sorts failures by whose fault they are. failureReason first asks
 * fixedReason for a sentence that needs no numbers; a null pointer sends it on to build one from
 * httpStatus or seconds, with statusMeaning explaining the status. mayBeOnAnotherMirror leans on
 * isFileFailure, so the kinds that concern the save location are listed once for both. Nothing
 * here keeps state: each answer depends on the Failure passed in.
 */
#include "failure.h"

namespace {
// What a status means to someone who has never heard of HTTP.
QString statusMeaning(int status)
{
    switch (status) {
    case 400:
        return QStringLiteral("请求有误");
    case 401:
        return QStringLiteral("需要登录");
    case 403:
        return QStringLiteral("拒绝访问");
    case 404:
        return QStringLiteral("找不到所请求的内容");
    case 410:
        return QStringLiteral("内容已被删除");
    case 429:
        return QStringLiteral("请求过于频繁");
    case 500:
        return QStringLiteral("服务器内部出错");
    case 502:
        return QStringLiteral("网关出错");
    case 503:
        return QStringLiteral("服务暂时不可用");
    case 504:
        return QStringLiteral("网关超时");
    }
    // Codes without words of their own fall to their class, tested from the highest down: 418 is
    // not in the switch, fails the 500 test and gets the words for 400 and up.
    if (status >= 500)
        return QStringLiteral("服务器出错");
    if (status >= 400)
        return QStringLiteral("请求未被接受");
    if (status >= 300)
        return QStringLiteral("跳转没有完成");
    if (status >= 200)
        return QStringLiteral("不是完整的答复");
    return QStringLiteral("只是临时答复");
}

const char *fixedReason(FailureKind kind)
{
    switch (kind) {
    // These kinds have no fixed sentence: they leave the switch for the null return, which
    // failureReason takes as the sign to word them itself.
    case FailureKind::Unknown:
    case FailureKind::HttpStatus:
    case FailureKind::NoAnswer:
        break;
    case FailureKind::HostNotFound:
        return "找不到站点的服务器：站点地址可能有误，或其域名无法解析。";
    case FailureKind::ConnectionRefused:
        return "站点的服务器拒绝连接：它可能暂时没有运行，或端口不对。";
    case FailureKind::NoNetwork:
        return "本机没有可用的网络连接，请检查网络。";
    case FailureKind::UntrustedCertificate:
        return "站点的安全证书不受信任（或已过期、与站点不符），为安全起见没有连接。";
    case FailureKind::NoPdfElement:
        return "文章页面里没有找到PDF：这篇论文可能不在这个站点上。";
    case FailureKind::NotHttpsLink:
        return "页面给出的PDF地址不是安全的 https 地址，没有下载。";
    case FailureKind::TooManyRedirects:
        return "站点的跳转次数过多（可能是循环跳转）。";
    case FailureKind::InsecureRedirect:
        return "站点要求跳转到不安全的 http 地址，已拒绝。";
    case FailureKind::CutShort:
        return "连接在传输中途断开，收到的内容不完整，已丢弃。";
    case FailureKind::NotWholePdf:
        return "站点给出的不是完整的PDF文件，已丢弃。";
    case FailureKind::FolderMissing:
        return "文件无法写入：所选的文件夹不存在。";
    case FailureKind::NotPermitted:
        return "文件无法写入：没有写入权限（文件或文件夹是只读的，或属于其他用户）。";
    case FailureKind::NameTooLong:
        return "文件无法写入：文件名太长。";
    case FailureKind::DiskFull:
        return "文件无法写入：磁盘空间不足。";
    case FailureKind::CannotWrite:
        return "文件无法写入所选位置。";
    case FailureKind::NoDoi:
        return "没有输入 Doi 号。";
    case FailureKind::NotADoi:
        return "这不是 Doi 号：Doi 以 10. 开头，如 10.1038/ng.3596";
    case FailureKind::SiteNotSetUp:
        return "镜像站点仍是示例地址，请先在“镜像站点设置”中填写。";
    case FailureKind::NoPathChosen:
        return "没有选择保存位置。";
    case FailureKind::Superseded:
        return "同一文件已由新的下载写入。";
    case FailureKind::Stopped:
        return "已停止。";
    }
    return nullptr;
}
} // namespace

bool operator==(const Failure &a, const Failure &b)
{
    // The detail is left out, so two failures that differ just in the system's own words compare
    // equal.
    return a.kind == b.kind && a.httpStatus == b.httpStatus && a.seconds == b.seconds;
}

bool mayBeOnAnotherMirror(const Failure &failure)
{
    switch (failure.kind) {
    case FailureKind::NoNetwork:
    case FailureKind::NoDoi:
    case FailureKind::NotADoi:
    case FailureKind::NoPathChosen:
    case FailureKind::Superseded:
    case FailureKind::Stopped:
        return false;
    default:
        // Kinds not listed above count as the mirror's unless isFileFailure claims them:
        // HostNotFound gives true, DiskFull false. A kind added to the enum therefore gives true
        // until it is listed in one of the two switches.
        return !isFileFailure(failure);
    }
}

bool isFileFailure(const Failure &failure)
{
    switch (failure.kind) {
    case FailureKind::FolderMissing:
    case FailureKind::NotPermitted:
    case FailureKind::NameTooLong:
    case FailureKind::DiskFull:
    case FailureKind::CannotWrite:
        return true;
    default:
        return false;
    }
}

QString failureReason(const Failure &failure)
{
    if (const char *reason = fixedReason(failure.kind))
        return QString::fromUtf8(reason);
    // The first arg fills %1 with the number, the second %2 with its meaning, so their order
    // matters.
    if (failure.kind == FailureKind::HttpStatus)
        return QStringLiteral("站点答复 HTTP 状态码 %1：%2。")
            .arg(failure.httpStatus)
            .arg(statusMeaning(failure.httpStatus));
    if (failure.kind == FailureKind::NoAnswer)
        return QStringLiteral("站点在 %1 秒内没有答复。").arg(failure.seconds);
    return QStringLiteral("与站点通信时出错，请稍后重试或切换站点。");
}
