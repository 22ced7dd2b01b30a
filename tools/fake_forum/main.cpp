// zelvor-fake-forum: the fake forum service as a process, for benchmarks, demos and tests that
// drive zelvor-cli.

#include <signal.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "fake_forum.h"

namespace {

using zelvor::fake_forum::FakeForumConfig;
using zelvor::fake_forum::StyleMode;

// Printed only when --help is the sole argument. Every option named here has a setter in
// ParseArguments' options map, its flags map or its rate table. Of the defaults it states, only
// the cert and key paths are applied in this file.
constexpr const char* kUsage =
    "用法：zelvor-fake-forum [选项]\n"
    "  --port N            监听的端口，0 表示任选空闲端口（默认 0）\n"
    "  --members N         每个吧的默认会员数（默认 500）\n"
    "  --forum 吧名=人数    指定某个吧的会员数，0 表示空吧；可重复\n"
    "  --share 吧名=来源吧名:N  该吧的前 N 名会员就是来源吧的前 N 名会员（同一批人），\n"
    "                      该吧的会员数不变；可重复\n"
    "  --seed N            随机种子（默认 1）\n"
    "  --style S           页面排版：minified、indented 或 mixed（默认 minified）；\n"
    "                      今日模式下可用 mixed-markup，让同一页的会员新旧标记混排\n"
    "  --past-limit A      超过 500 页时的回答：first（第一页）或 empty（空列表）\n"
    "  --latency MS        每个回答前的延迟（毫秒）\n"
    "  --failure-rate P    回答 500 的请求比例（0 到 1）\n"
    "  --drop-rate P       不回答就断开连接的请求比例（0 到 1）\n"
    "  --slow-rate P       分段慢速发送的回答比例（0 到 1）\n"
    "  --burst-rate P      每 4 个请求一组，整组回答 500 或 429 的组的比例（0 到 1）\n"
    "  --cut-rate P        正文发到一半就断开连接的回答比例（0 到 1）\n"
    "  --truncate-rate P   声明完整长度、只发一半正文就关闭的回答比例（0 到 1）\n"
    "  --late-rate P       2 秒后才回答（客户端已超时）的请求比例（0 到 1）\n"
    "  --loop-rate P       跳转回同一地址的请求比例（0 到 1）\n"
    "  --huge-rate P       填充到 100 MB 的超大页面比例（0 到 1）\n"
    "  --blank-rate P      只有页面框架、没有会员的空白会员页比例（0 到 1）\n"
    "  --limit-rate P      回答 429（限制访问频率）的请求比例（0 到 1）\n"
    "  --retry-after N     这些 429 带上“Retry-After: N”（秒）\n"
    "  --rate-per-address R  每个客户端地址平均每秒可发的请求数，超出的回答 429 并带上\n"
    "                      “Retry-After: 1”；0 表示不限（默认 0）\n"
    "  --burst-per-address B  每个客户端地址一次可连发的请求数（默认 2）\n"
    "  --refuse N          前 N 个会员页请求按服务的拒绝方式回答\n"
    "  --refuse-all        拒绝也轮到个人主页和 user_json 请求\n"
    "  --closed-forum 吧名  该吧的会员页显示“本吧暂不开放”；可重复\n"
    "  --request-log 文件   每个会员页、个人主页和 user_json 请求在文件末尾记一行，\n"
    "                      如“page 甲吧 3”\n"
    "  --notice 文本        公告文件的内容\n"
    "  --today             按今天的服务回答：只用 HTTPS，另开明文端口跳转到 HTTPS，\n"
    "                      UTF-8 的新版页面，按头像标识找个人主页，提供 user_json\n"
    "  --cert 文件          今日模式的 PEM 证书（默认测试 CA 签发的 server.pem）\n"
    "  --key 文件           今日模式的 PEM 私钥（默认 server-key.pem）\n"
    "  --plain-port N      今日模式下明文端口，0 表示任选空闲端口（默认 0）\n"
    "  --moderator-of 吧名  今日模式下带吧务Cookie的请求可读该吧的吧务后台会员列表\n"
    "                      （/bawu2/platform/listMember）；可重复\n"
    "  --moderator-cookie 文本  吧务登录Cookie里要有的文本（默认 BDUSS=bawu）\n"
    "就绪后在标准输出打印一行“port N”，今日模式下再打印一行“plain-port M”；\n"
    "收到 SIGTERM 或 SIGINT 时退出。\n";

// Thrown for any bad command line. main catches it apart from other exceptions, prints the message
// with a pointer to --help, and exits with status 2.
struct UsageError {
    std::string message;
};

// from_chars must consume the whole text: for "12x" it stops at 'x', so end falls short and this
// throws. A value out of the type's range gives errc::result_out_of_range, and empty text is
// rejected explicitly. Only the form is checked here, not any range named in kind.
template <class Number>
Number ParseNumber(std::string_view option, const std::string& text, const char* kind) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw UsageError{"选项 " + std::string(option) + " 需要" + kind + "，收到的是“" + text +
                         "”"};
    }
    return value;
}

int ParseInt(std::string_view option, const std::string& text) {
    return ParseNumber<int>(option, text, "一个整数");
}

double ParseRate(std::string_view option, const std::string& text) {
    return ParseNumber<double>(option, text, "一个 0 到 1 之间的小数");
}

// The match is exact and case-sensitive. On a miss, the error lists the keys in std::map order,
// that is sorted by byte value, joined by "、".
template <class Value>
Value ParseChoice(std::string_view option, const std::string& text,
                  const std::map<std::string, Value>& choices) {
    auto it = choices.find(text);
    if (it == choices.end()) {
        std::string names;
        for (const auto& choice : choices) {
            names += (names.empty() ? "" : "、") + choice.first;
        }
        throw UsageError{"选项 " + std::string(option) + " 只能是 " + names + "，收到的是“" + text +
                         "”"};
    }
    return it->second;
}

// Splits at the last '=', so a forum name may itself hold '='. For example "a=b=3" gives forum
// "a=b" with 3 members. Repeating a forum overwrites its earlier count.
void AddForum(FakeForumConfig& config, const std::string& text) {
    size_t equals = text.rfind('=');
    if (equals == std::string::npos) {
        throw UsageError{"选项 --forum 需要“吧名=人数”的形式，收到的是“" + text + "”"};
    }
    config.forums[text.substr(0, equals)] = ParseInt("--forum", text.substr(equals + 1));
}

// The target name ends at the first '=' and the source runs to the last ':'. For example "甲=乙:10"
// stores shares["甲"] = {"乙", 10}. "a:1=b" is rejected because its colon comes before the '='. The
// target can never contain '=', but the source may contain both '=' and ':'.
void AddShare(FakeForumConfig& config, const std::string& text) {
    size_t equals = text.find('=');
    size_t colon = text.rfind(':');
    if (equals == std::string::npos || colon == std::string::npos || colon < equals) {
        throw UsageError{"选项 --share 需要“吧名=来源吧名:N”的形式，收到的是“" + text + "”"};
    }
    config.shares[text.substr(0, equals)] = {text.substr(equals + 1, colon - equals - 1),
                                             ParseInt("--share", text.substr(colon + 1))};
}

// Maps each option name to a setter that writes into the local config. Every lambda captures
// config by reference, so the table is used only inside this call. A scalar option given twice
// keeps its last value; --forum, --share, --closed-forum and --moderator-of add to maps or sets
// instead.
FakeForumConfig ParseArguments(int argc, char** argv) {
    FakeForumConfig config;
    using Setter = std::function<void(const std::string&)>;
    std::map<std::string_view, Setter> options{
        {"--port", [&](const std::string& v) { config.port = ParseInt("--port", v); }},
        {"--members",
         [&](const std::string& v) { config.defaultMembers = ParseInt("--members", v); }},
        {"--forum", [&](const std::string& v) { AddForum(config, v); }},
        {"--share", [&](const std::string& v) { AddShare(config, v); }},
        {"--seed",
         [&](const std::string& v) {
             config.seed = ParseNumber<uint32_t>("--seed", v, "一个非负整数");
         }},
        {"--style",
         [&](const std::string& v) {
             config.style = ParseChoice<StyleMode>("--style", v,
                                                   {{"minified", StyleMode::Minified},
                                                    {"indented", StyleMode::Indented},
                                                    {"mixed", StyleMode::Mixed},
                                                    {"mixed-markup", StyleMode::MixedMarkup}});
         }},
        {"--past-limit",
         [&](const std::string& v) {
             using zelvor::fake_forum::PastLimitAnswer;
             config.pastLimit = ParseChoice<PastLimitAnswer>(
                 "--past-limit", v,
                 {{"first", PastLimitAnswer::FirstPage}, {"empty", PastLimitAnswer::EmptyList}});
         }},
        {"--latency",
         [&](const std::string& v) {
             config.latency = std::chrono::milliseconds(ParseInt("--latency", v));
         }},
        {"--refuse", [&](const std::string& v) { config.refuse = ParseInt("--refuse", v); }},
        {"--retry-after",
         [&](const std::string& v) { config.retryAfter = ParseInt("--retry-after", v); }},
        {"--rate-per-address",
         [&](const std::string& v) {
             config.ratePerAddress = ParseNumber<double>("--rate-per-address", v, "一个数");
         }},
        {"--burst-per-address",
         [&](const std::string& v) {
             config.burstPerAddress = ParseNumber<double>("--burst-per-address", v, "一个数");
         }},
        {"--closed-forum", [&](const std::string& v) { config.closedForums.insert(v); }},
        {"--moderator-of", [&](const std::string& v) { config.moderatorOf.insert(v); }},
        {"--moderator-cookie", [&](const std::string& v) { config.moderatorCookie = v; }},
        {"--request-log", [&](const std::string& v) { config.requestLog = v; }},
        {"--notice", [&](const std::string& v) { config.notice = v; }},
        {"--cert", [&](const std::string& v) { config.tlsCert = v; }},
        {"--key", [&](const std::string& v) { config.tlsKey = v; }},
        {"--plain-port",
         [&](const std::string& v) { config.plainPort = ParseInt("--plain-port", v); }},
    };
    // Flags take no value; each one sets a bool member through a pointer-to-member.
    const std::map<std::string_view, bool FakeForumConfig::*> flags{
        {"--today", &FakeForumConfig::today}, {"--refuse-all", &FakeForumConfig::refuseAll}};
    using Rate = std::pair<std::string_view, double FakeForumConfig::*>;
    // The eleven rate options share one setter shape. Each lambda copies name, a view of a string
    // literal, and the member pointer rather than referring to the loop variables, which end with
    // each iteration. emplace adds these names because none is already in options.
    for (auto [name, field] : {Rate{"--failure-rate", &FakeForumConfig::failureRate},
                               Rate{"--drop-rate", &FakeForumConfig::dropRate},
                               Rate{"--slow-rate", &FakeForumConfig::slowRate},
                               Rate{"--burst-rate", &FakeForumConfig::burstRate},
                               Rate{"--cut-rate", &FakeForumConfig::cutRate},
                               Rate{"--truncate-rate", &FakeForumConfig::truncateRate},
                               Rate{"--late-rate", &FakeForumConfig::lateRate},
                               Rate{"--loop-rate", &FakeForumConfig::loopRate},
                               Rate{"--huge-rate", &FakeForumConfig::hugeRate},
                               Rate{"--blank-rate", &FakeForumConfig::blankRate},
                               Rate{"--limit-rate", &FakeForumConfig::limitRate}}) {
        options.emplace(name, [&config, name, field](const std::string& v) {
            config.*field = ParseRate(name, v);
        });
    }
    // An argument is either "--name=value" or "--name value", and name stops at the first '='.
    // "--forum=甲=3" gives name "--forum" and value "甲=3". In the two-word form the next argument
    // is taken as the value even if it starts with "--", so "--notice --today" sets the notice
    // text to "--today".
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view name = arg.substr(0, arg.find('='));
        if (auto flag = flags.find(name); flag != flags.end()) {
            // Rejects a flag written with a value, such as "--today=1".
            if (name.size() < arg.size()) {
                throw UsageError{"选项 " + std::string(name) + " 不带值"};
            }
            config.*flag->second = true;
            continue;
        }
        auto option = options.find(name);
        if (option == options.end()) {
            throw UsageError{"未知选项：" + std::string(arg)};
        }
        if (name.size() < arg.size()) {
            option->second(std::string(arg.substr(name.size() + 1)));
        } else if (i + 1 < argc) {
            option->second(argv[++i]);
        } else {
            throw UsageError{"选项 " + std::string(name) + " 缺少值"};
        }
    }
    // Both defaults are filled only in today mode and only after every argument is read, so
    // --today and --cert may come in either order. ZELVOR_TEST_CA_DIR must expand to a string
    // literal, because it is joined with the next literal at compile time.
    if (config.today && config.tlsCert.empty()) {
        config.tlsCert = ZELVOR_TEST_CA_DIR "/server.pem";
    }
    if (config.today && config.tlsKey.empty()) {
        config.tlsKey = ZELVOR_TEST_CA_DIR "/server-key.pem";
    }
    // ConfigError returns an empty string for a usable config. Otherwise its text is reported like
    // any other usage error, and main exits with status 2.
    if (std::string error = ConfigError(config); !error.empty()) {
        throw UsageError{error};
    }
    return config;
}

}  // namespace

// Exit status is 0 after --help or a stop signal, 2 for a bad command line, and 1 when
// constructing or starting the server throws. --help is honoured only alone; given with other
// arguments it is an unknown option.
int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::cout << kUsage;
        return 0;
    }
    // Declared outside the try so that the parsed config is still available to the second block.
    FakeForumConfig config;
    try {
        config = ParseArguments(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "zelvor-fake-forum：" << error.message
                  << "\n运行 zelvor-fake-forum --help 查看用法。\n";
        return 2;
    }
    // Blocked before any thread starts, so every thread inherits the mask and sigwait below
    // is the only place the signals land.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // This runs after parsing, so a signal sent while the arguments are being read still takes its
    // default action.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        zelvor::fake_forum::FakeForum forum(std::move(config));
        forum.Start();
        // std::endl flushes, so a parent reading through a pipe sees the line at once. port()
        // reports the port actually bound, which matters when --port 0 lets the system choose.
        std::cout << "port " << forum.port() << std::endl;
        // A zero plain port means no plain listener was opened, so the second line appears only
        // when there is one.
        if (forum.plainPort() != 0) {
            std::cout << "plain-port " << forum.plainPort() << std::endl;
        }
        int received = 0;
        // Blocks until SIGTERM or SIGINT arrives; which one is not examined. Leaving the block
        // then destroys forum before main returns 0.
        sigwait(&stopSignals, &received);
    } catch (const std::exception& error) {
        std::cerr << "zelvor-fake-forum：" << error.what() << "\n";
        return 1;
    }
    return 0;
}
