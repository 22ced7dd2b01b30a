/*
 * Checks the text a collection run's report gives: the one-line end message, per-forum shortfalls
 * and unfinished items, where each forum stood when a run was cut short, and what the saved files
 * hold. Each test builds a RunResult from an end state, forums, files and counts. It then compares
 * what RunEndMessage, RunShortfalls, UnfinishedItems, ForumStandings and SavedFilesLines return.
 * Most counts in the expectations trace back to the three forums that Forums builds.
 */
#include "collect/run_report.h"

#include <gtest/gtest.h>

namespace zelvor {
namespace {

// A forum read in full whose members partly have no ID to be had, one short of pages and one
// short of IDs.
std::vector<ForumSummary> Forums() {
    // Each call builds fresh copies, so tests can index the result, as in Forums()[0], or pick a
    // subset of it without sharing state.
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
    // Each case is end state, reason and expected message. The reason shows only for a failed run.
    // Only the Incomplete message counts things: the second and third forums are unfinished (2),
    // and the third has two failed ID lookups.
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
    // Leaving out the third forum leaves one unfinished forum and no failed lookups, so the lookup
    // clause is dropped rather than reading zero.
    EXPECT_EQ(RunEndMessage({.end = RunEnd::Incomplete, .forums = {Forums()[0], Forums()[1]}}),
              "采集结束：1个贴吧未完成");
}

// Members without an ID are a shortfall to show but nothing to collect again.
TEST(RunReportTest, ShortfallsAndUnfinishedItemsNameWhatWasLeftOut) {
    const RunResult result{.end = RunEnd::Incomplete, .forums = Forums()};
    // Each line puts the forum name in title marks, then its shortfalls. For the second forum, its
    // problem text comes first and its failed-page count follows in the same sentence.
    EXPECT_EQ(RunShortfalls(result),
              (std::vector<std::string>{
                  "《甲》：3个用户没有ID（主页不开放，也没有用户名）。",
                  "《乙》：共520页，服务只提供前500页（约480人未能采集），1页读取失败。",
                  "《丙》：2个用户的ID读取失败。",
              }));
    // Items come from each forum's problem text and each givenUp entry, prefixed with the forum
    // name. The first forum adds none, since members without IDs are nothing to retry.
    EXPECT_EQ(UnfinishedItems(result), (std::vector<std::string>{
                                           "《乙》：共520页，服务只提供前500页（约480人未能采集）",
                                           "《乙》第3页",
                                           "《丙》用户“丁”（/home/main?un=d）的ID",
                                           "《丙》用户“戊”（/home/main?un=e）的ID",
                                       }));
    EXPECT_TRUE(RunShortfalls({.forums = {{.name = "甲", .state = ForumState::Finished}}}).empty());
    EXPECT_TRUE(UnfinishedItems({.forums = {Forums()[0]}}).empty());
}

// A run cut short says where each forum stands; many forums not started share one line.
TEST(RunReportTest, StandingsNameWhereEachForumIs) {
    // Sets only the fields the standings read. A reached or count left at 0 selects the wordings
    // with no page read or no known total.
    auto forum = [](const char* name, ForumState state, int reached = 0, int count = 0) {
        return ForumSummary{
            .name = name, .state = state, .pageReached = reached, .pageCount = count};
    };
    const RunResult result{
        .end = RunEnd::Stopped,
        .forums = {forum("旧版", ForumState::Finished, 5, 5),
                   forum("武魂", ForumState::Stopped, 6, 42),
                   forum("无页吧", ForumState::Stopped, 3), forum("刚开吧", ForumState::Stopped),
                   forum("拒吧", ForumState::Incomplete, 9, 10),
                   forum("新版", ForumState::NotStarted), forum("等吧", ForumState::Waiting)}};
    // A stopped or incomplete forum shows reached/count, or reached alone when count is 0, or a
    // no-page wording when reached is 0. The not-started and waiting forums, listed last, share
    // one line.
    EXPECT_EQ(ForumStandings(result), (std::vector<std::string>{
                                          "《旧版》：完成",
                                          "《武魂》：读到第6/42页，已停止",
                                          "《无页吧》：读到第3页，已停止",
                                          "《刚开吧》：一页也没读到，已停止",
                                          "《拒吧》：读到第9/10页，未完成",
                                          "《新版》、《等吧》：未开始",
                                      }));
    std::vector<ForumSummary> many;
    // Seven not-started forums: the first five are named and the line gives the total of seven
    // instead of naming the rest.
    for (const char* name : {"一", "二", "三", "四", "五", "六", "七"}) {
        many.push_back(forum(name, ForumState::NotStarted));
    }
    EXPECT_EQ(
        ForumStandings({.forums = many}),
        (std::vector<std::string>{"《一》、《二》、《三》、《四》、《五》等7个贴吧：未开始"}));
}

// What the files hold, what they still lack and when it is written; nothing without files.
TEST(RunReportTest, SavedFilesLinesSayWhatTheFilesHold) {
    const SavedFiles files{.nicknameFile = "/出/用户呢称.txt",
                           .userIdFile = "/出/用户ID.txt",
                           .nicknameLines = 292,
                           .userIdLines = 242};
    const std::string nicknames = "已写入 /出/用户呢称.txt：292个会员的昵称，一人一行";
    const std::string ids = "已写入 /出/用户ID.txt：242个ID";
    const std::string unwritten = "还有12行没能写进这两个文件";
    // An empty result gives no lines. lookupsLeft extends the ID line. Zero counts still report a
    // named file, and a missing ID path drops its line. unwritten adds a line whose ending depends
    // on ledgerFailed, which also adds a line about rereading pages.
    const std::tuple<RunResult, std::vector<std::string>> cases[] = {
        {{}, {}},
        {{.files = files}, {nicknames, ids}},
        {{.files = files, .lookupsLeft = 50}, {nicknames, ids + "，还有50个会员的ID没有查完"}},
        {{.files = {.nicknameFile = "/出/用户呢称.txt", .userIdFile = "/出/用户ID.txt"}},
         {"已写入 /出/用户呢称.txt：0个会员的昵称，一人一行", "已写入 /出/用户ID.txt：0个ID"}},
        {{.files = {.nicknameFile = "/出/用户呢称.txt", .nicknameLines = 3}},
         {"已写入 /出/用户呢称.txt：3个会员的昵称，一人一行"}},
        {{.unwritten = 12, .files = files},
         {nicknames, ids, unwritten + "，都记在采集记录里，下次采集时补写"}},
        {{.unwritten = 12,
          .files = {.nicknameFile = files.nicknameFile,
                    .userIdFile = files.userIdFile,
                    .nicknameLines = 292,
                    .userIdLines = 242,
                    .ledgerFailed = true}},
         {nicknames, ids, unwritten + "，下次采集时补写",
          "最后读到的几页没能记进采集记录，下次采集时重新读取"}},
    };
    for (const auto& [result, lines] : cases) {
        EXPECT_EQ(SavedFilesLines(result), lines);
    }
}

}  // namespace
}  // namespace zelvor
