#include "collect/run_report.h"

#include <algorithm>

namespace zelvor {

namespace {

std::string Quoted(std::string_view forum) {
    return "《" + std::string(forum) + "》";
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string line;
    for (size_t i = 0; i < parts.size(); ++i) {
        line += (i > 0 ? "，" : "") + parts[i];
    }
    return line;
}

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
    return {};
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
        if (f.belowLevel > 0) {
            parts.push_back(std::to_string(f.belowLevel) + "个用户等级低于" +
                            std::to_string(result.minLevel) + "级，没有列入");
        }
        if (result.minLevel > 0 && f.levelUnknown > 0) {
            parts.push_back(std::to_string(f.levelUnknown) + "个用户页面上没有等级，已列入");
        }
        if (!parts.empty()) {
            lines.push_back(Quoted(f.name) + "：" + Joined(parts) + "。");
        }
    }
    return lines;
}

std::vector<std::string> UnfinishedItems(const RunResult& result) {
    std::vector<std::string> items;
    for (const ForumSummary& f : result.forums) {
        if (!f.problem.empty()) {
            items.push_back(Quoted(f.name) + "：" + f.problem);
        }
        for (const std::string& item : f.givenUp) {
            items.push_back(Quoted(f.name) + item);
        }
    }
    return items;
}

}  // namespace zelvor
