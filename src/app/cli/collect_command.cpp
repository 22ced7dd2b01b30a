/*
 * RunCollect reads the collect command line, checks every option into CollectOptions through
 * ReadOptions, gathers forum names from --file and the positional arguments, and lets ChooseJob
 * decide whether the ledger's last job is taken up or a new one begins. It then starts a Collector
 * with a ConsoleListener, waits in short ticks for the run's end while turning SIGINT and SIGTERM
 * into a stop request, prints the summary, exports the job's members when asked and maps the run's
 * end to the exit status. When OnFinished is called, the listener hands the result to the waiting
 * main thread under a mutex and condition variable.
 */
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>

#include "cli_args.h"
#include "collect/collector.h"
#include "collect/forum_names.h"
#include "collect/job_store.h"
#include "collect/login_cookie.h"
#include "collect/member_files.h"
#include "collect/member_sheets.h"
#include "collect/routes.h"
#include "collect/run_ledger.h"
#include "commands.h"
#include "text/system_error.h"
#include "text/terminal_text.h"
#include "text/text_file.h"

namespace zelvor::cli {

const char* const kCollectUsage =
    "用法：zelvor-cli collect [贴吧名...] [选项]\n"
    "不开窗口采集贴吧会员\n"
    "  --file FILE           贴吧名文件（GBK或UTF-8，一行一个）\n"
    "  --pages N | --all-pages   每个吧采集的页数（缺省10）或所有页\n"
    "  --ids | --no-ids      是否读取用户ID（缺省读取）\n"
    "  --out DIR             实时保存到 DIR 里的 用户呢称.txt 和 用户ID.txt，采集记录也在这里\n"
    "  --export FILE         采集结束后导出，--fields nick|id|all（缺省all），\n"
    "                        --separator TEXT（缺省---）；FILE 以 .csv 或 .xlsx 结尾时\n"
    "                        导出表格，含全部字段\n"
    "  --min-level N         只列出本吧等级不低于N级的会员，低于的只计数\n"
    "  --moderator           用吧务后台会员列表（需要吧主登录Cookie，ID随列表而来）\n"
    "  --no-fallback         没有某吧的吧务权限时停止采集（缺省改用公开会员列表）\n"
    "  --only-new            跳过同一采集记录里以前采集过的会员\n"
    "  --resume | --fresh    上次的采集没有完成时：接着采集它，或把旧文件改名后重新开始\n"
    "  --site URL            贴吧的网址（缺省 https://tieba.baidu.com）\n"
    "  --delay MIN-MAX       请求之间的间隔（毫秒，缺省300-800）\n"
    "  --concurrency N       同时进行的请求数（缺省2）\n"
    "  --connections N|auto  每个主机保持的连接数（缺省 auto：与同时进行的请求数相同，\n"
    "                        HTTP/2 时多个请求共用一个连接）\n"
    "  --no-reuse            每个请求新建连接\n"
    "  --proxy ADDR | --proxy-file FILE  代理；文件里一行一个（http://、https://、socks5://，\n"
    "                        可带 用户名:密码@），请求分摊到各个代理，各自控制速度\n"
    "  --cookie \"BDUSS=…; STOKEN=…\" | --cookie-file FILE  登录Cookie，只发给贴吧\n"
    "  --cacert FILE         另外信任的CA证书\n"
    "  --cooldown 秒         被拒绝访问后第一次休息的时间，之后加倍（缺省20）\n"
    "  --give-up-after 分钟  一直被限制或拒绝访问多久后停止（缺省30）\n"
    "  Ctrl-C 停止采集并说明各吧读到哪里、文件里写了什么；再运行同样的命令即可接着采集\n"
    "  退出状态：0 全部完成，3 有遗漏（见最后的说明），1 无法继续，130 已停止，2 选项有误\n";

namespace {

// Written only by OnInterrupt and read by the wait loop in RunCollect; volatile sig_atomic_t is
// the type a signal handler may write.
volatile std::sig_atomic_t interrupted = 0;

// Sets the flag and nothing else; the stop itself is requested from the main thread.
extern "C" void OnInterrupt(int) {
    interrupted = 1;
}

// Prints the run's progress on one rewritten stderr line.
class ConsoleListener : public CollectorListener {
  public:
    explicit ConsoleListener(std::vector<std::string> forums) : forums_(std::move(forums)) {}

    void OnProgress(const CollectProgress& p) override {
        // With a known page count the page reads as "3/12", otherwise just "3".
        std::string page = p.pageCount > 0
                               ? std::to_string(p.page) + "/" + std::to_string(p.pageCount)
                               : std::to_string(p.page);
        const std::string reused =
            p.reusedIds > 0 ? "（沿用 " + std::to_string(p.reusedIds) + "）" : std::string();
        const std::string below =
            p.belowLevel > 0 ? "  等级过低 " + std::to_string(p.belowLevel) : std::string();
        std::fprintf(stderr,
                     "\r贴吧 %d/%d  页 %s  会员 %lld  ID %lld%s  没有ID %lld%s  %.1f 请求/秒  "
                     "失败 %d   ",
                     p.forum, p.forumCount, page.c_str(), p.members, p.userIds, reused.c_str(),
                     p.noIds, below.c_str(), p.requestsPerSecond, p.failures);
        std::fflush(stderr);
    }
    void OnForumState(int forum, ForumState state) override {
        // Only the Finished and Incomplete states get a line; the leading newline ends the
        // rewritten progress line first. forum is used as a zero-based index into the names given
        // at construction.
        if (state == ForumState::Finished || state == ForumState::Incomplete) {
            std::fprintf(stderr, "\n《%s》%s\n",
                         TerminalSafe(forums_[static_cast<size_t>(forum)]).c_str(),
                         std::string(ForumStateText(state)).c_str());
        }
    }
    void OnWarning(const std::string& message) override {
        std::fprintf(stderr, "\n%s\n", TerminalSafe(message).c_str());
    }
    void OnFinished(const RunResult& result) override {
        // Setting result_ and ended_ under the lock means WaitForEnd's predicate never sees ended_
        // without the result.
        std::lock_guard lock(mutex_);
        result_ = result;
        ended_ = true;
        endedSignal_.notify_all();
    }

    // Whether the run ended within the given time: woken at its end, not at the next tick.
    bool WaitForEnd(std::chrono::milliseconds most) {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups and an end signalled before the wait began.
        return endedSignal_.wait_for(lock, most, [this] { return ended_; });
    }
    // RunCollect reads this only after WaitForEnd returned true, so result_ was written under the
    // lock before.
    const RunResult& result() const { return result_; }

  private:
    std::vector<std::string> forums_;
    std::mutex mutex_;
    std::condition_variable endedSignal_;
    bool ended_ = false;
    RunResult result_;
};

// Every option checked before a request is sent; "" when all is well.
std::string ReadOptions(const Args& args, CollectOptions& options) {
    // --all-pages wins over --pages; nullopt means no page limit at all.
    if (args.Has("--all-pages")) {
        options.pageLimit = std::nullopt;
    } else {
        bool clamped = false;
        // A number brought into range only warns through clamped; an unreadable one is an error.
        options.pageLimit = PageLimitToRead(args.Value("--pages", "10"), clamped);
        if (!options.pageLimit) {
            return std::string(kBadPageLimitMessage);
        }
        if (clamped) {
            std::cerr << kPageLimitClampedMessage << "\n";
        }
    }
    options.collectUserIds = !args.Has("--no-ids");
    // Without --min-level minLevel keeps its default. ParsePageLimit takes only digits making 1 to
    // INT_MAX, so 0, signs and spaces are refused here and for every count below.
    if (std::string level = args.Value("--min-level"); !level.empty()) {
        std::optional<int> parsed = ParsePageLimit(level);
        if (!parsed || *parsed > kMaxLevel) {
            return "--min-level 必须是 1 到 " + std::to_string(kMaxLevel) + " 之间的整数（等级）";
        }
        options.minLevel = *parsed;
    }
    options.saveFolder = args.Value("--out");
    // An address NormalizeSiteRoot cannot accept comes back empty, which is taken as the error.
    options.site.root = NormalizeSiteRoot(args.Value("--site", std::string(kDefaultForumSiteRoot)));
    if (options.site.root.empty()) {
        return "--site 必须是 http:// 或 https:// 开头的网址";
    }
    options.site.proxy = args.Value("--proxy");
    if (std::string path = args.Value("--proxy-file"); !path.empty()) {
        Result<std::string> file = ReadTextFile(path, 1u << 20);
        // A read failure is carried in proxies' status, so both kinds of failure come out through
        // the one message below.
        Result<std::vector<std::string>> proxies =
            file.ok() ? ParseProxyList(file.value())
                      : Result<std::vector<std::string>>(file.status());
        if (!proxies.ok()) {
            return "--proxy-file：" + proxies.status().message();
        }
        options.proxies = std::move(proxies).value();
    }
    // Only a number replaces the default; "auto" leaves connectionsPerHost as CollectOptions sets
    // it.
    if (std::string text = args.Value("--connections", "auto"); text != "auto") {
        std::optional<int> connections = ParsePageLimit(text);
        if (!connections || *connections > 64) {
            return "--connections 必须是 auto 或 1 到 64 之间的整数";
        }
        options.connectionsPerHost = *connections;
    }
    options.keepConnections = !args.Has("--no-reuse");
    if (std::string ca = args.Value("--cacert"); !ca.empty()) {
        if (Status checked = CheckCaFile(ca); !checked.ok()) {
            return "--cacert：" + checked.message();
        }
        options.site.caFile = ca;
    }
    // --cookie-file, when given, replaces --cookie; either text goes through NormalizeCookie
    // before it is kept.
    std::string cookieText = args.Value("--cookie");
    if (std::string path = args.Value("--cookie-file"); !path.empty()) {
        Result<std::string> file = ReadTextFile(path, 1u << 20);
        if (!file.ok()) {
            return "--cookie-file：" + file.status().message();
        }
        cookieText = std::move(file).value();
    }
    if (!cookieText.empty()) {
        Result<std::string> cookie = NormalizeCookie(cookieText);
        if (!cookie.ok()) {
            return "Cookie：" + cookie.status().message();
        }
        options.site.cookie = std::move(cookie).value();
    }
    options.moderatorList = args.Has("--moderator");
    options.moderatorFallback = !args.Has("--no-fallback");
    // Checked after the cookie is settled, so a cookie from a file also satisfies --moderator.
    if (options.moderatorList && options.site.cookie.empty()) {
        return "--moderator 读吧务后台的会员列表，需要吧主或吧务的登录Cookie（--cookie 或 "
               "--cookie-file）";
    }
    // --no-fallback only changes the moderator list, so on its own it is refused rather than
    // ignored.
    if (args.Has("--no-fallback") && !options.moderatorList) {
        return "--no-fallback 只和 --moderator 一起用";
    }
    // Defaults are given as text so they pass the same parser; no --cooldown gives "20", which
    // becomes 20 seconds.
    std::optional<int> cooldown = ParsePageLimit(args.Value("--cooldown", "20"));
    if (!cooldown || *cooldown > 3600) {
        return "--cooldown 必须是 1 到 3600 之间的整数（秒）";
    }
    options.refusalCooldown = std::chrono::seconds(*cooldown);
    std::optional<int> giveUp = ParsePageLimit(args.Value("--give-up-after", "30"));
    if (!giveUp || *giveUp > 24 * 60) {
        return "--give-up-after 必须是 1 到 1440 之间的整数（分钟）";
    }
    options.giveUpAfter = std::chrono::minutes(*giveUp);
    std::optional<int> concurrency = ParsePageLimit(args.Value("--concurrency", "2"));
    if (!concurrency || *concurrency > 64) {
        return "--concurrency 必须是 1 到 64 之间的整数";
    }
    options.concurrency = *concurrency;
    // The text is split at its first dash and one number gives equal bounds: "300-800" gives 300
    // and 800, "500" gives 500 and 500, and "800-300" is refused because the maximum is below the
    // minimum.
    std::string delay = args.Value("--delay", "300-800");
    size_t dash = delay.find('-');
    std::string low = delay.substr(0, dash);
    std::string high = dash == std::string::npos ? low : delay.substr(dash + 1);
    // 0 is let through on its own because ParsePageLimit takes only positive numbers.
    auto millis = [](const std::string& text) -> std::optional<int> {
        return text == "0" ? std::optional<int>(0) : ParsePageLimit(text);
    };
    if (!millis(low) || !millis(high) || *millis(high) < *millis(low)) {
        return "--delay 的格式是 最小-最大（毫秒），例如 300-800 或 0";
    }
    options.pauseMin = std::chrono::milliseconds(*millis(low));
    options.pauseMax = std::chrono::milliseconds(*millis(high));
    return {};
}

// Any text other than the three names gives nullopt, which RunCollect reports as an error.
std::optional<ExportFields> ReadFields(const std::string& text) {
    if (text == "nick") {
        return ExportFields::Nicknames;
    }
    if (text == "id") {
        return ExportFields::UserIds;
    }
    if (text == "all") {
        return ExportFields::All;
    }
    return std::nullopt;
}

// Which job of the ledger the run takes up: the last one, when it did not end and the command
// asks for the same forums and settings (or --resume), else a new one (with --fresh, after
// moving the old files aside). Fails with what to do when the last job did not end and the
// command asks for something else (code 2, for a bad command line); any other failure is the
// ledger's or the files'. forums and options take the job's own on --resume.
Status ChooseJob(const Args& args, std::vector<std::string>& forums, CollectOptions& options) {
    // A folder without a ledger has no job; the run makes the ledger.
    std::unique_ptr<RunLedger> ledger;
    std::optional<LedgerJob> last;
    // Without a ledger file both ledger and last stay empty, so every branch below treats the run
    // as new.
    if (std::filesystem::exists(options.ledgerPath)) {
        Result<std::unique_ptr<RunLedger>> opened = RunLedger::Open(options.ledgerPath);
        if (!opened.ok()) {
            return opened.status();
        }
        ledger = std::move(opened).value();
        last = ledger->LastJob();
    }
    const bool open = last && last->state == JobState::Open;
    if (args.Has("--fresh")) {
        if (open) {
            // open implies the ledger was opened, so ledger is non-null here; the open job is
            // marked Abandoned and committed before any file is moved.
            ledger->Begin();
            ledger->SetJobState(last->id, JobState::Abandoned);
            if (Status abandoned = ledger->Commit(); !abandoned.ok()) {
                return abandoned;
            }
        }
        // Without --out there are no realtime files to move aside; each new name is printed so the
        // old data can be found.
        if (!options.saveFolder.empty()) {
            Result<std::vector<std::string>> moved = MoveRealtimeFilesAside(options.saveFolder);
            if (!moved.ok()) {
                return moved.status();
            }
            for (const std::string& name : moved.value()) {
                std::cerr << "旧文件已改名为 " << name << "\n";
            }
        }
        return {};
    }
    if (args.Has("--resume")) {
        // --resume takes the last job whatever its state; only a ledger without any job is a
        // command-line error, code 2.
        if (!last) {
            return Status::Failed("没有可以继续的采集：" + options.ledgerPath + " 里没有采集任务",
                                  2);
        }
        forums.clear();
        for (const LedgerForum& f : last->forums) {
            forums.push_back(f.name);
        }
        // The stored forums and these settings replace those from the command line, so --resume
        // needs no names repeated.
        options.pageLimit = last->settings.pageLimit;
        options.collectUserIds = last->settings.collectUserIds;
        options.onlyNew = last->settings.onlyNew;
        options.site.root = last->settings.siteRoot;
        options.minLevel = last->settings.minLevel;
        options.moderatorList = last->settings.moderatorList;
        options.job = last->id;
        std::cerr << "继续上次的采集：" << TerminalSafe(DescribeJob(*last)) << "\n";
        return {};
    }
    // A job that got nothing (its site unreachable, say) is nothing to take up.
    const bool empty = open && last->members == 0 &&
                       std::all_of(last->forums.begin(), last->forums.end(),
                                   [](const LedgerForum& f) { return f.pagesRead == 0; });
    // With no open job, or an open one that read no page and no member, the run starts a new job
    // and options.job is not set.
    if (!open || empty) {
        return {};
    }
    std::vector<std::string> lastForums;
    for (const LedgerForum& f : last->forums) {
        lastForums.push_back(f.name);
    }
    // Vectors compare in order, so the same forums in another order differ; anything but equal
    // forums and settings is refused with code 2 so that the user picks --resume or --fresh.
    if (lastForums != forums || last->settings != JobSettingsOf(options)) {
        return Status::Failed("上次的采集没有完成（" + DescribeJob(*last) +
                                  "），这次的贴吧或设置与它不同：要继续上次的采集请加 "
                                  "--resume，要重新开始请加 --fresh（旧文件会改名保留）",
                              2);
    }
    options.job = last->id;
    std::cerr << "继续上次没有完成的采集：" << TerminalSafe(DescribeJob(*last)) << "\n";
    return {};
}

// By the file's extension: every field for spreadsheets, else the fields asked for as text.
Status Export(const std::string& path, const std::vector<MemberRecord>& members, long long job,
              const CollectOptions& options, const Args& args, ExportFields fields) {
    // Text export uses --fields and --separator; a spreadsheet ignores both and takes the site
    // root and the job instead.
    return ExportFormatOf(path) == ExportFormat::Text
               ? ExportMembers(path, members, fields, args.Value("--separator", "---"))
               : ExportJobSheet(path, members, options.site.root, job);
}

}  // namespace

int RunCollect(int argc, char** argv) {
    // Parsing starts at argv[0], so every entry of argv is read as an argument of this command.
    Args args =
        ParseArgs(argc, argv, 0,
                  {"--file", "--pages", "--out", "--export", "--fields", "--separator", "--site",
                   "--concurrency", "--delay", "--proxy", "--cacert", "--cookie", "--cookie-file",
                   "--cooldown", "--proxy-file", "--connections", "--give-up-after", "--min-level"},
                  {"--all-pages", "--ids", "--no-ids", "--no-reuse", "--fresh", "--resume",
                   "--only-new", "--moderator", "--no-fallback"});
    // When help was seen before any unreadable argument, usage is printed before any option is
    // checked, and HelpOrBadArgs then always answers a status.
    if (args.help) {
        return *HelpOrBadArgs(args, kCollectUsage);
    }
    CollectOptions options;
    // A parse error comes first; each later check runs only while error is empty, so the first
    // error found is the one reported.
    std::string error = args.error.empty() ? ReadOptions(args, options) : args.error;
    std::optional<ExportFields> fields = ReadFields(args.Value("--fields", "all"));
    if (error.empty() && !fields) {
        error = "--fields 只能是 nick、id 或 all";
    }
    std::vector<std::string> forums;
    if (error.empty() && !args.Value("--file").empty()) {
        Result<std::string> file = ReadTextFile(args.Value("--file"));
        error = file.status().message();
        forums = SplitForumNames(file.value()).added;
    }
    std::string names;
    for (const std::string& name : args.positional) {
        names += name + "\n";
    }
    // Positional names are joined one per line so they go through the same splitting as a file,
    // with the file's names passed alongside.
    std::vector<std::string> more = SplitForumNames(names, forums).added;
    forums.insert(forums.end(), more.begin(), more.end());
    if (error.empty() && args.Has("--fresh") && args.Has("--resume")) {
        error = "--fresh 和 --resume 只能选一个";
    }
    // With --resume the forums come from the ledger, so an empty list is allowed then.
    if (error.empty() && forums.empty() && !args.Has("--resume")) {
        error = "没有要采集的贴吧：用 --file 指定贴吧名文件（一行一个），或在命令后写上贴吧名";
    }
    // The gathered error is fed back through HelpOrBadArgs so it is printed with the usage and
    // answers status 2.
    args.error = error;
    if (std::optional<int> status = HelpOrBadArgs(args, kCollectUsage)) {
        return *status;
    }
    options.onlyNew = args.Has("--only-new");
    // Without --out the ledger lives in DataFolder(); with it, beside the realtime files.
    options.ledgerPath =
        (options.saveFolder.empty() ? DataFolder() : options.saveFolder) + "/" + kLedgerFileName;
    // create_directories also returns false for a folder that already exists, so only a set error
    // code counts as failure.
    if (std::error_code made; !std::filesystem::create_directories(
                                  std::filesystem::path(options.ledgerPath).parent_path(), made) &&
                              made) {
        std::cerr << "无法创建文件夹 "
                  << std::filesystem::path(options.ledgerPath).parent_path().string() << "："
                  << SystemErrorText(made.value()) << "\n";
        return 1;
    }
    if (Status chosen = ChooseJob(args, forums, options); !chosen.ok()) {
        std::cerr << TerminalSafe(chosen.message()) << "\n";
        // Code 2 from ChooseJob means a bad command line and keeps exit status 2; every other
        // failure gives 1.
        return chosen.code() == 2 ? 2 : 1;
    }

    // Handlers are installed only once the job is chosen, right before the run starts.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    ConsoleListener listener(forums);
    Collector collector(forums, options, listener);
    collector.Start();
    // A signal handler can only set a flag, so the flag is looked at between waits.
    while (!listener.WaitForEnd(std::chrono::milliseconds(50))) {
        if (interrupted) {
            // After an interrupt the flag stays set, so RequestStop is repeated on each 50 ms tick
            // until the run ends.
            collector.RequestStop();
        }
    }
    collector.Wait();
    std::cerr << "\n";

    const RunResult& result = listener.result();
    // Every line drawn from the run goes through TerminalSafe before it reaches the terminal.
    std::cerr << TerminalSafe(RunEndMessage(result)) << "\n";
    for (const std::string& line : RunDetails(result)) {
        std::cerr << "  " << TerminalSafe(line) << "\n";
    }
    for (const std::string& line : SavedFilesLines(result)) {
        std::cerr << TerminalSafe(line) << "\n";
    }
    int status = 0;
    // Exit statuses as the usage lists them: 0 finished, 3 incomplete, 130 stopped, 1 failed.
    switch (result.end) {
        case RunEnd::Finished:
            break;
        case RunEnd::Incomplete:
            status = 3;
            break;
        case RunEnd::Stopped:
            status = 130;
            break;
        case RunEnd::Failed:
            status = 1;
            break;
    }
    if (RunCutShort(result)) {
        std::cerr << "进度记在 " << options.ledgerPath << "，再运行同样的命令即可接着采集\n";
    }
    if (std::string path = args.Value("--export"); !path.empty()) {
        // Members are read back from the ledger by job, so the export covers what the ledger holds
        // for that job.
        Result<std::vector<MemberRecord>> members = JobMembers(options.ledgerPath, result.job);
        Status exported = members.ok()
                              ? Export(path, members.value(), result.job, options, args, *fields)
                              : members.status();
        if (!exported.ok()) {
            // A failed export answers 1 even when the run itself finished.
            std::cerr << exported.message() << "\n";
            return 1;
        }
        std::cerr << "已导出到：" << path << "\n";
    }
    // A successful export leaves the run's own status unchanged.
    return status;
}

}  // namespace zelvor::cli
