/*
 * Turns a finished run's RunResult into the Chinese lines shown to the user and the items written
 * to the unfinished list. Small helpers quote forum names, format durations, join parts and say
 * how far a forum was read. The public functions build on them, and RunDetails gathers
 * ForumStandings, RunShortfalls, the proxies' notes and RunWaitsText into one list. Each function
 * only reads the result and keeps no state, so they may be called in any order.
 */
#include "collect/run_report.h"

#include <algorithm>

namespace zelvor {

namespace {

std::string Quoted(std::string_view forum) {
    return "《" + std::string(forum) + "》";
}

// Past an hour the seconds are dropped: 3725 s gives "1小时2分", 130 s gives "2分10秒", 45 s gives
// "45秒".
std::string Duration(std::chrono::seconds length) {
    const long long s = length.count();
    if (s >= 3600) {
        return std::to_string(s / 3600) + "小时" + std::to_string(s % 3600 / 60) + "分";
    }
    return s >= 60 ? std::to_string(s / 60) + "分" + std::to_string(s % 60) + "秒"
                   : std::to_string(s) + "秒";
}

// The separator goes only between parts, so one part comes back as is and an empty list gives "".
std::string Joined(const std::vector<std::string>& parts, std::string_view comma = "，") {
    std::string line;
    for (size_t i = 0; i < parts.size(); ++i) {
        line += (i > 0 ? std::string(comma) : "") + parts[i];
    }
    return line;
}

// pageReached 0 means no page was read. pageCount 0 means the pager is unknown, so the "/42" part
// is left out, as in "读到第6页".
std::string Reach(const ForumSummary& f) {
    if (f.pageReached == 0) {
        return "一页也没读到";
    }
    return "读到第" + std::to_string(f.pageReached) +
           (f.pageCount > 0 ? "/" + std::to_string(f.pageCount) : "") + "页";
}

// A long list of forums not started names the first few.
constexpr size_t kNamedNotStarted = 5;

}  // namespace

std::string_view ForumStateText(ForumState state) {
    switch (state) {
        case ForumState::NotStarted:
            return "未开始";
        case ForumState::Waiting:
            return "等待采集";
        case ForumState::Collecting:
            return "采集中";
        case ForumState::Finished:
            return "完成";
        case ForumState::Incomplete:
            return "未完成";
        case ForumState::Stopped:
            return "已停止";
    }
    // A value outside the listed enumerators gives an empty text.
    return {};
}

std::string RunWaitsText(const RunResult& result) {
    if (result.waits.empty()) {
        return {};
    }
    // The total adds every wait, and the parts keep the order of result.waits.
    std::chrono::seconds total{0};
    std::vector<std::string> parts;
    for (const RunWait& wait : result.waits) {
        total += wait.length;
        parts.push_back(wait.reason + Duration(wait.length));
    }
    return "共等待" + Duration(total) + "：" + Joined(parts);
}

std::string RunEndMessage(const RunResult& result) {
    switch (result.end) {
        case RunEnd::Finished:
            return std::string(kRunFinishedText);
        case RunEnd::Stopped:
            return std::string(kRunStoppedText);
        case RunEnd::Failed:
            return result.reason;
        case RunEnd::Incomplete:
            break;
    }
    // Only Incomplete gets here. Any forum not Finished counts as unfinished, whatever its state,
    // and failed lookups are summed over all forums: two such forums and 37 failures give
    // "采集结束：2个贴吧未完成，37个用户的ID读取失败".
    long long unfinished = 0;
    long long failed = 0;
    for (const ForumSummary& f : result.forums) {
        unfinished += f.state == ForumState::Finished ? 0 : 1;
        failed += f.lookupsFailed;
    }
    std::vector<std::string> parts;
    if (unfinished > 0) {
        parts.push_back(std::to_string(unfinished) + "个贴吧未完成");
    }
    if (failed > 0) {
        parts.push_back(std::to_string(failed) + "个用户的ID读取失败");
    }
    return "采集结束：" + Joined(parts);
}

std::vector<std::string> RunShortfalls(const RunResult& result) {
    std::vector<std::string> lines;
    for (const ForumSummary& f : result.forums) {
        std::vector<std::string> parts;
        if (!f.problem.empty()) {
            parts.push_back(f.problem);
        }
        if (f.pagesFailed > 0) {
            parts.push_back(std::to_string(f.pagesFailed) + "页读取失败");
        }
        if (f.lookupsFailed > 0) {
            parts.push_back(std::to_string(f.lookupsFailed) + "个用户的ID读取失败");
        }
        if (f.noIds > 0) {
            parts.push_back(std::to_string(f.noIds) + "个用户没有ID（主页不开放，也没有用户名）");
        }
        if (f.reusedIds > 0) {
            parts.push_back(std::to_string(f.reusedIds) + "个用户的ID采集记录里已有，没有再查");
        }
        // Members below the level are reported whenever any were counted out, quoting the run's
        // minLevel.
        if (f.belowLevel > 0) {
            parts.push_back(std::to_string(f.belowLevel) + "个用户等级低于" +
                            std::to_string(result.minLevel) + "级，没有列入");
        }
        // A missing level only matters under a filter, so it is reported only when minLevel is
        // above 0.
        if (result.minLevel > 0 && f.levelUnknown > 0) {
            parts.push_back(std::to_string(f.levelUnknown) + "个用户页面上没有等级，已列入");
        }
        // A forum with nothing to report gets no line.
        if (!parts.empty()) {
            lines.push_back(Quoted(f.name) + "：" + Joined(parts) + "。");
        }
    }
    return lines;
}

std::vector<std::string> ForumStandings(const RunResult& result) {
    std::vector<std::string> lines;
    std::vector<std::string> notStarted;
    for (const ForumSummary& f : result.forums) {
        const std::string state(ForumStateText(f.state));
        switch (f.state) {
            case ForumState::NotStarted:
            // Waiting forums are grouped with the ones not started and shown under the not-started
            // text.
            case ForumState::Waiting:
                notStarted.push_back(Quoted(f.name));
                break;
            case ForumState::Finished:
                lines.push_back(Quoted(f.name) + "：" + state);
                break;
            case ForumState::Collecting:
            case ForumState::Incomplete:
            case ForumState::Stopped:
                lines.push_back(Quoted(f.name) + "：" + Reach(f) + "，" + state);
                break;
        }
    }
    // With 8 forums not started, the first 5 are kept and the fifth becomes "《戊》等8个贴吧": the count
    // is the full number, not the ones left unnamed.
    if (const size_t count = notStarted.size(); count > kNamedNotStarted) {
        notStarted.resize(kNamedNotStarted);
        notStarted.back() += "等" + std::to_string(count) + "个贴吧";
    }
    if (!notStarted.empty()) {
        lines.push_back(Joined(notStarted, "、") + "：" +
                        std::string(ForumStateText(ForumState::NotStarted)));
    }
    return lines;
}

std::vector<std::string> SavedFilesLines(const RunResult& result) {
    const SavedFiles& files = result.files;
    // An empty nickname file name means the job saves nothing in real time, so there is nothing to
    // say.
    if (files.nicknameFile.empty()) {
        return {};
    }
    std::vector<std::string> lines{"已写入 " + files.nicknameFile + "：" +
                                   std::to_string(files.nicknameLines) + "个会员的昵称，一人一行"};
    if (!files.userIdFile.empty()) {
        lines.push_back("已写入 " + files.userIdFile + "：" + std::to_string(files.userIdLines) +
                        "个ID" +
                        (result.lookupsLeft > 0
                             ? "，还有" + std::to_string(result.lookupsLeft) + "个会员的ID没有查完"
                             : ""));
    }
    // When the ledger could not be written, the line does not claim that the ledger holds the
    // unwritten lines.
    if (result.unwritten > 0) {
        lines.push_back("还有" + std::to_string(result.unwritten) + "行没能写进这两个文件" +
                        (files.ledgerFailed ? "" : "，都记在采集记录里") + "，下次采集时补写");
    }
    if (files.ledgerFailed) {
        lines.push_back("最后读到的几页没能记进采集记录，下次采集时重新读取");
    }
    return lines;
}

std::vector<std::string> RunDetails(const RunResult& result) {
    // A run that got to its end said where each forum stands as it went.
    std::vector<std::string> lines;
    // A run that got to its end reported each forum's standing as it went, so standings are listed
    // only when the run was cut short.
    if (RunCutShort(result)) {
        lines = ForumStandings(result);
    }
    // The order is standings, then shortfalls, then notes, then waits.
    for (const std::vector<std::string>& more : {RunShortfalls(result), result.notes}) {
        lines.insert(lines.end(), more.begin(), more.end());
    }
    if (std::string waits = RunWaitsText(result); !waits.empty()) {
        lines.push_back(std::move(waits));
    }
    return lines;
}

std::vector<std::string> UnfinishedItems(const RunResult& result) {
    std::vector<std::string> items;
    for (const ForumSummary& f : result.forums) {
        if (!f.problem.empty()) {
            items.push_back(Quoted(f.name) + "：" + f.problem);
        }
        // Given-up items follow the quoted name directly, as in "《甲》第3页".
        for (const std::string& item : f.givenUp) {
            items.push_back(Quoted(f.name) + item);
        }
    }
    return items;
}

}  // namespace zelvor
