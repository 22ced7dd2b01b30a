/*
 * ParseArgs walks argv once from the given index and sorts each argument into help, positional,
 * flag or valued-option storage of an Args, stopping at the first unreadable argument with its
 * message in error. The Args accessors answer later lookups, and HelpOrBadArgs turns help or an
 * error into printed usage and an exit status.
 */
#include "cli_args.h"

#include <algorithm>
#include <iostream>

#include "text/terminal_text.h"

namespace zelvor::cli {

bool Args::Has(const std::string& flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

std::string Args::Value(const std::string& option, const std::string& fallback) const {
    auto it = values.find(option);
    // An option absent or with an empty list yields fallback, so back() is never read on nothing;
    // of repeated values the last wins, e.g. "--pages 5 --pages 7" gives "7".
    return it == values.end() || it->second.empty() ? fallback : it->second.back();
}

const std::vector<std::string>& Args::All(const std::string& option) const {
    // A static empty vector lets an absent option be answered by reference without returning a
    // dangling temporary.
    static const std::vector<std::string> none;
    auto it = values.find(option);
    return it == values.end() ? none : it->second;
}

Args ParseArgs(int argc, char** argv, int first, const std::vector<std::string>& valued,
               const std::vector<std::string>& flags) {
    Args args;
    auto known = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        // Everything after "--" is positional, even text starting with "-"; the "--" itself is not
        // kept.
        if (arg == "--") {
            args.positional.insert(args.positional.end(), argv + i + 1, argv + argc);
            break;
        }
        if (arg == "--help" || arg == "-h") {
            args.help = true;
        } else if (!arg.starts_with("-") || arg == "-") {
            args.positional.push_back(arg);
        } else if (known(flags, arg)) {
            args.flags.push_back(arg);
        } else if (known(valued, arg)) {
            // A valued option with nothing after it ends parsing with an error; otherwise the next
            // argument is always its value, even one starting with "-".
            if (i + 1 >= argc) {
                args.error = "选项 " + arg + " 缺少参数值";
                return args;
            }
            args.values[arg].push_back(argv[++i]);
        } else {
            args.error = "未知选项：" + arg;
            return args;
        }
    }
    return args;
}

std::optional<int> HelpOrBadArgs(const Args& args, std::string_view usage) {
    if (args.help) {
        std::cout << usage;
        return 0;
    }
    if (!args.error.empty()) {
        std::cerr << TerminalSafe(args.error) << "\n\n" << usage;
        return 2;
    }
    return std::nullopt;
}

}  // namespace zelvor::cli
