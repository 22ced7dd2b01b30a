/*
 * Entry point of zelvor-cli. It picks the command named by the first argument, hands that command
 * the remaining arguments, and returns the command's exit status. With no arguments it prints
 * usage and exits 2. With --help or -h as the first argument it prints usage and exits 0. An
 * unknown command writes a message and the usage to stderr and exits 2.
 */
#include <cstring>
#include <iostream>

#include "commands.h"

namespace {

constexpr const char* kUsage =
    "Zelvor贴吧用户采集器 命令行工具\n"
    "\n"
    "用法：\n"
    "  zelvor-cli fetch URL [选项]     "
    "发送一个HTTP请求，显示错误代码、状态码、重定向、Cookies和正文\n"
    "      --method M  --header \"K: V\"  --cookie TEXT  --data BODY  --no-redirect\n"
    "      --proxy ADDR  --proxy-user U  --proxy-password P  --cacert FILE（另外信任的CA证书）\n"
    "      --plain（用简易读取方式）\n"
    "  zelvor-cli match PATTERN [FILE] [--ignore-case] [--global]\n"
    "                                  用正则表达式匹配文件（GBK或UTF-8，缺省读标准输入），\n"
    "                                  每个匹配一行：位置、文本、各个子匹配，以制表符分隔\n"
    "  zelvor-cli collect [贴吧名...] [选项]  不开窗口采集贴吧会员\n"
    "      --file FILE（贴吧名文件，一行一个）  --pages N（缺省10）| --all-pages\n"
    "      --ids | --no-ids  --out DIR（实时保存）  --export FILE --fields nick|id|all\n"
    "                     （FILE 以 .csv 或 .xlsx 结尾时导出表格，含全部字段）\n"
    "      --separator TEXT（缺省---）  --site URL\n"
    "      --min-level N（只列出本吧等级不低于N级的会员，低于的只计数）\n"
    "      --moderator（用吧务后台会员列表，需要吧主登录Cookie，ID随列表而来）\n"
    "      --no-fallback（没有某吧的吧务权限时停止采集，缺省改用公开会员列表）\n"
    "      --delay MIN-MAX（毫秒，缺省300-800）  --cacert FILE\n"
    "      --proxy ADDR | --proxy-file FILE（一行一个代理：http://、https://、socks5://，\n"
    "                     可带 用户名:密码@；请求分摊到各个代理，各自控制速度）\n"
    "      --concurrency N（同时进行的请求数，缺省2）\n"
    "      --connections N|auto（每个主机保持的连接数，缺省 auto：与同时进行的请求数相同，\n"
    "                     HTTP/2 时多个请求共用一个连接）  --no-reuse（每个请求新建连接）\n"
    "      --cookie \"BDUSS=…; STOKEN=…\" | --cookie-file FILE（登录Cookie，只发给贴吧）\n"
    "      --cooldown 秒（被拒绝访问后第一次休息的时间，之后加倍，缺省20）\n"
    "      退出状态：0 全部完成，3 有遗漏（见最后的说明），1 失败，130 已停止\n"
    "  zelvor-cli parse FILE           显示保存下来的会员列表页的页数和会员\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::cout << kUsage;
        // With argc < 2 no command was given: the usage still goes to stdout, but status 2 marks
        // the call as a misuse.
        return argc < 2 ? 2 : 0;
    }
    std::string command = argv[1];
    if (command == "fetch") {
        // The offset of 2 skips the program name and the command name. For example, "zelvor-cli
        // fetch URL" gives RunFetch an argc of 1 with argv[0] equal to "URL".
        return zelvor::cli::RunFetch(argc - 2, argv + 2);
    }
    if (command == "match") {
        return zelvor::cli::RunMatch(argc - 2, argv + 2);
    }
    if (command == "collect") {
        return zelvor::cli::RunCollect(argc - 2, argv + 2);
    }
    if (command == "parse") {
        return zelvor::cli::RunParse(argc - 2, argv + 2);
    }
    std::cerr << "未知命令：" << command << "\n\n" << kUsage;
    return 2;
}
