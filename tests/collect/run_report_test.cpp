#include "collect/run_report.h"

#include <gtest/gtest.h>

namespace zelvor {
namespace {

// A forum read in full whose members partly have no ID to be had, one short of pages and one
// short of IDs.
std::vector<ForumSummary> Forums() {
    return {
        {.name = "甲", .state = ForumState::Finished, .members = 30, .userIds = 27, .noIds = 3},
        {.name = "乙",
         .state = ForumState::Incomplete,
         .problem = "共520页，服务只提供前500页（约480人未能采集）",
         .pagesFailed = 1,
         .givenUp = {"第3页"}},
        {.name = "丙",
         .state = ForumState::Incomplete,
         .lookupsFailed = 2,
         .givenUp = {"用户“丁”（/home/main?un=d）的ID", "用户“戊”（/home/main?un=e）的ID"}},
    };
}

TEST(RunReportTest, TheEndMessageSaysHowTheRunEnded) {
    const std::tuple<RunEnd, const char*, std::string> cases[] = {
        {RunEnd::Finished, "", "采集完成！"},
        {RunEnd::Stopped, "", "已停止采集"},
        {RunEnd::Failed, "无法连接服务器", "无法连接服务器"},
        // The forum without IDs to be had is finished all the same.
        {RunEnd::Incomplete, "", "采集结束：2个贴吧未完成，2个用户的ID读取失败"},
    };
    for (const auto& [end, reason, message] : cases) {
        EXPECT_EQ(RunEndMessage({.end = end, .reason = reason, .forums = Forums()}), message);
    }
    EXPECT_EQ(RunEndMessage({.end = RunEnd::Incomplete, .forums = {Forums()[0], Forums()[1]}}),
              "采集结束：1个贴吧未完成");
}

// Members without an ID are a shortfall to show but nothing to collect again.
TEST(RunReportTest, ShortfallsAndUnfinishedItemsNameWhatWasLeftOut) {
    const RunResult result{.end = RunEnd::Incomplete, .forums = Forums()};
    EXPECT_EQ(RunShortfalls(result),
              (std::vector<std::string>{
                  "《甲》：3个用户没有ID（主页不开放，也没有用户名）。",
                  "《乙》：共520页，服务只提供前500页（约480人未能采集），1页读取失败。",
                  "《丙》：2个用户的ID读取失败。",
              }));
    EXPECT_EQ(UnfinishedItems(result), (std::vector<std::string>{
                                           "《乙》：共520页，服务只提供前500页（约480人未能采集）",
                                           "《乙》第3页",
                                           "《丙》用户“丁”（/home/main?un=d）的ID",
                                           "《丙》用户“戊”（/home/main?un=e）的ID",
                                       }));
    EXPECT_TRUE(RunShortfalls({.forums = {{.name = "甲", .state = ForumState::Finished}}}).empty());
    EXPECT_TRUE(UnfinishedItems({.forums = {Forums()[0]}}).empty());
}

}  // namespace
}  // namespace zelvor
