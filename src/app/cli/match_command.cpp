/*
 * Runs the match command. It reads a named file of at most 1 GiB, or otherwise all of standard
 * input, and compiles the pattern with RegexMatcher. It then writes one tab-separated line per
 * match: the position, the matched text and each capture group. The exit status is 0 when
 * something matched and 1 when nothing did. It is 2 for an unreadable file, a pattern that will
 * not compile, or an error reported during matching.
 */
#include <iostream>
#include <iterator>

#include "cli_args.h"
#include "commands.h"
#include "text/regex_matcher.h"
#include "text/terminal_text.h"
#include "text/text_file.h"

namespace zelvor::cli {

const char* const kMatchUsage =
    "用法：zelvor-cli match PATTERN [FILE] [选项]\n"
    "用正则表达式匹配文件（GBK或UTF-8，缺省读标准输入），每个匹配一行：位置、文本、\n"
    "各个子匹配，以制表符分隔；以 - 开头的表达式写在 -- 之后\n"
    "  --ignore-case         不区分大小写\n"
    "  --global              找出全部匹配（缺省只找第一个）\n";

namespace {

// One match per output line: backslashes are doubled, and tabs, line breaks and other controls
// inside a field are written as escapes.
std::string Field(const std::string& text) {
    std::string doubled;
    for (char c : text) {
        doubled += c;
        // Backslashes are doubled before TerminalSafe writes its escapes, so a literal backslash
        // followed by "t" comes out as "\\t" and cannot be mistaken for an escaped tab.
        if (c == '\\') {
            doubled += c;
        }
    }
    return TerminalSafe(doubled);
}

}  // namespace

int RunMatch(int argc, char** argv) {
    Args args = ParseArgs(argc, argv, 0, {}, {"--ignore-case", "--global"});
    if (args.error.empty() && (args.positional.empty() || args.positional.size() > 2)) {
        args.error = args.positional.empty() ? "缺少正则表达式" : "只能给一个表达式和一个文件";
    }
    if (std::optional<int> status = HelpOrBadArgs(args, kMatchUsage)) {
        return *status;
    }
    std::string text;
    if (args.positional.size() == 2) {
        // The limit is size_t{1} << 30, which is 1073741824 bytes.
        Result<std::string> file = ReadTextFile(args.positional[1], size_t{1} << 30);
        if (!file.ok()) {
            std::cerr << file.status().message() << "\n";
            return 2;
        }
        text = std::move(file).value();
    } else {
        // Standard input is read whole, up to end of file, and passed through DecodeUserText
        // before any matching.
        text = DecodeUserText(std::string(std::istreambuf_iterator<char>(std::cin), {}));
    }
    RegexMatcher matcher;
    if (!matcher.Create(args.positional[0], args.Has("--ignore-case"), false, false,
                        args.Has("--global"))) {
        std::cerr << matcher.Error() << "\n";
        return 2;
    }
    int count = matcher.Match(text);
    for (int i = 0; i < count; ++i) {
        std::cout << matcher.MatchPosition(i) << '\t' << Field(matcher.MatchText(i));
        // Captures are numbered from 1, because the whole match was already printed as the second
        // field.
        for (int k = 1; k <= matcher.CaptureCount(); ++k) {
            std::cout << '\t' << Field(matcher.Capture(i, k));
        }
        std::cout << '\n';
    }
    // The error check comes after printing, so matches found before a matching error still appear
    // even though the exit status is 2.
    if (!matcher.Error().empty()) {
        std::cerr << matcher.Error() << "\n";
        return 2;
    }
    return count > 0 ? 0 : 1;
}

}  // namespace zelvor::cli
