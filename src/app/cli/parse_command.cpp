/*
 * Runs the parse command on one saved member-list page. It prints the page count, or "未找到" when
 * none is found, and a note when the page shows an empty forum. It then prints the member count
 * and each member's nickname and home link, tab-separated and passed through TerminalSafe.
 */
#include <iostream>

#include "cli_args.h"
#include "collect/member_pages.h"
#include "commands.h"
#include "text/terminal_text.h"
#include "text/text_file.h"

namespace zelvor::cli {

const char* const kParseUsage =
    "用法：zelvor-cli parse FILE\n"
    "像采集时一样读一个保存下来的会员列表页（GBK或UTF-8），显示页数和每个会员的昵称与主页链接\n";

int RunParse(int argc, char** argv) {
    Args args = ParseArgs(argc, argv, 0, {}, {});
    if (args.error.empty() && args.positional.size() != 1) {
        args.error = args.positional.empty() ? "缺少文件名" : "只能给一个文件";
    }
    if (std::optional<int> status = HelpOrBadArgs(args, kParseUsage)) {
        return *status;
    }
    Result<std::string> file = ReadTextFile(args.positional[0]);
    if (!file.ok()) {
        std::cerr << file.status().message() << "\n";
        return 2;
    }
    const std::string& page = file.value();
    std::optional<int> pages = ParsePageCount(page);
    std::cout << "页数：" << (pages ? std::to_string(*pages) : "未找到") << "\n";
    if (IsEmptyForum(page)) {
        std::cout << "本吧暂时空无会员\n";
    }
    std::vector<ParsedMember> members = ParseMembers(page);
    std::cout << "会员：" << members.size() << "\n";
    for (const ParsedMember& m : members) {
        std::cout << TerminalSafe(m.nickname) << '\t' << TerminalSafe(m.homeLink) << '\n';
    }
    // The exit status is 1 only when no members were found and the page is not recognised as an
    // empty forum; an empty forum with no members exits 0.
    return members.empty() && !IsEmptyForum(page) ? 1 : 0;
}

}  // namespace zelvor::cli
