/*
 * Runs the fetch command, which sends one request and prints what came back. The command first
 * parses its options. With --plain it reads the page through the simple page reader and prints
 * only the body. Otherwise it builds a full HttpRequest and prints the error, status, redirect
 * target, cookies, an optional charset note and then the body. Text that the server sent goes
 * through Shown, which strips terminal controls only when stdout is a terminal. The exit status is
 * 0 on success, 1 when the fetch fails or comes back empty, and whatever HelpOrBadArgs gives for
 * --help or bad arguments.
 */
#include <unistd.h>

#include <iostream>

#include "cli_args.h"
#include "commands.h"
#include "text/terminal_text.h"
#include "web/http_request.h"
#include "web/page_fetch.h"

namespace zelvor::cli {

const char* const kFetchUsage =
    "用法：zelvor-cli fetch URL [选项]\n"
    "发送一个HTTP请求，显示错误代码、状态码、重定向、Cookies和正文\n"
    "  --method M            请求方法（缺省 GET，有 --data 时 POST）\n"
    "  --header \"K: V\"       加一行请求头，可重复\n"
    "  --cookie TEXT         发送的 Cookie\n"
    "  --data BODY           请求正文\n"
    "  --no-redirect         不跟随重定向\n"
    "  --proxy ADDR  --proxy-user U  --proxy-password P   经代理发送\n"
    "  --cacert FILE         另外信任的CA证书\n"
    "  --plain               用简易读取方式，只显示正文\n";

namespace {

// What the server sent, as it came into a file or a pipe; on a terminal, without the control
// characters that could take it over.
std::string Shown(const std::string& text) {
    // The check runs on every call, so output redirected to a file or a pipe keeps the server's
    // bytes exactly.
    return isatty(STDOUT_FILENO) ? TerminalSafe(text, true) : text;
}

int FetchPlain(const Args& args, const std::vector<std::string>& headerLines) {
    PageFetch fetch;
    fetch.url = args.positional[0];
    fetch.postData = args.Value("--data");
    fetch.cookies = args.Value("--cookie");
    fetch.caFile = args.Value("--cacert");
    for (const std::string& line : headerLines) {
        // The lines are joined with CRLF between them and none after the last, so "A: 1" and "B:
        // 2" become "A: 1\r\nB: 2". The full request path instead ends every line with CRLF.
        fetch.headers += (fetch.headers.empty() ? "" : "\r\n") + line;
    }
    std::string text = FetchPage(fetch);
    // An empty result counts as a failure, so a page whose body really is empty also exits 1.
    if (text.empty()) {
        std::cerr << "读取失败：没有得到任何内容\n";
        return 1;
    }
    std::cout << Shown(text);
    return 0;
}

}  // namespace

int RunFetch(int argc, char** argv) {
    Args args = ParseArgs(argc, argv, 0,
                          {"--method", "--header", "--cookie", "--proxy", "--proxy-user",
                           "--proxy-password", "--data", "--cacert"},
                          {"--no-redirect", "--plain"});
    // This check runs only when parsing succeeded, so a parser error message is never replaced by
    // this one.
    if (args.error.empty() && args.positional.size() != 1) {
        args.error = args.positional.empty() ? "缺少网址" : "只能给一个网址";
    }
    // A status comes back only for --help or when args.error is set; otherwise the command goes
    // on.
    if (std::optional<int> status = HelpOrBadArgs(args, kFetchUsage)) {
        return *status;
    }
    const std::vector<std::string>& headerLines = args.All("--header");
    if (args.Has("--plain")) {
        return FetchPlain(args, headerLines);
    }
    HttpRequest request;
    request.url = args.positional[0];
    // The fallback handed to Value is POST when --data is non-empty and GET otherwise, so an
    // explicit --method decides whenever it is given.
    request.method = args.Value("--method", args.Value("--data").empty() ? "GET" : "POST");
    request.body = args.Value("--data");
    request.cookies = args.Value("--cookie");
    request.proxy = args.Value("--proxy");
    request.proxyUser = args.Value("--proxy-user");
    request.proxyPassword = args.Value("--proxy-password");
    request.followRedirects = !args.Has("--no-redirect");
    request.caFile = args.Value("--cacert");
    for (const std::string& line : headerLines) {
        // Every line ends with CRLF here, so "A: 1" becomes "A: 1\r\n".
        request.headers += line + "\r\n";
    }
    HttpResponse response = SendHttpRequest(request);
    // The error line shows "0" on success and the message otherwise. On failure the same message
    // is also written to stderr after the body.
    std::cout << "错误：" << (response.ok() ? "0" : response.errorMessage) << "\n"
              << "状态码：" << response.status << "\n"
              << "重定向：" << Shown(response.location) << "\n"
              << "Cookies：" << Shown(response.cookies) << "\n";
    if (!response.charsetNote.empty()) {
        std::cout << "字符集：" << response.charsetNote << "\n";
    }
    // A blank line separates the header summary from the body.
    std::cout << "\n" << Shown(response.body);
    // The body is printed even when the request failed; only the exit status marks the failure.
    if (!response.ok()) {
        std::cerr << response.errorMessage << "\n";
        return 1;
    }
    return 0;
}

}  // namespace zelvor::cli
