/*
 * Starts a FakeForum in process and checks over HTTP what a collector would see: member list pages
 * and their page count, home pages that give user ids, the notice, 404s, and each fault that a
 * config switch turns on. Pages are fetched with httplib, decoded from GBK and parsed with the
 * collector's own page-count and member patterns, so the links compared with MakeMembers are the
 * ones the collector would extract. The server's counters, PageRequests, PageServed and Queries
 * then confirm what it did for each request. Random faults take a seed, so several tests run a
 * fresh server twice with one seed and once with another to check that runs repeat.
 */
#include "fake_forum.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "collect/member_pages.h"
#include "forum_client.h"
#include "forum_pages.h"
#include "loopback_server.h"
#include "text/gbk.h"
#include "text/regex_matcher.h"

namespace zelvor::fake_forum {
namespace {

// The collector's own patterns, run by a client that shares no other code with the collector.
struct ParsedPage {
    // Stays 0 when no answer came, since Fetch then returns a default page.
    int status = 0;
    std::string text;  // UTF-8
    // Empty when the page-count pattern finds nothing, as on refusal and blank pages.
    std::optional<int> pageCount;
    std::vector<std::string> links;
};

ParsedPage Fetch(const FakeForum& server, const std::string& target) {
    httplib::Result result = Get(server, target);
    if (!result) {
        ADD_FAILURE() << "no answer for " << target;
        return {};
    }
    ParsedPage page{result->status, GbkToUtf8(result->body), std::nullopt, {}};
    // Capture(0, 1) is group 1 of the first match, the total page count.
    RegexMatcher total(kPageCountPattern, false, false, false, true);
    if (total.Match(page.text) > 0) {
        page.pageCount = std::stoi(total.Capture(0, 1));
    }
    RegexMatcher member(kMemberPattern, false, false, false, true);
    // Group 1 of each match is one member link, in page order, to be compared with HomeLink of the
    // expected members.
    for (int i = 0, n = member.Match(page.text); i < n; ++i) {
        page.links.push_back(member.Capture(i, 1));
    }
    return page;
}

// Home links of members first to first+n-1 of a forum with count members, made with the same kSeed
// the server uses; n of 0 gives an empty list.
std::vector<std::string> LinksOf(std::string_view forum, int count, int first, int n) {
    std::vector<FakeMember> members = MakeMembers(forum, count, kSeed);
    std::vector<std::string> links;
    for (int i = first; i < first + n; ++i) {
        links.push_back(HomeLink(members[static_cast<size_t>(i)]));
    }
    return links;
}

TEST(FakeForumTest, ServesPagesUpToTheLimitAndTheLastPage) {
    auto server = StartForum({.forums = {{"李毅", 53485}, {"小吧", 50}}});
    struct Case {
        const char* forum;
        std::optional<std::string> pn;
        int firstMember;  // on the page served
        int members;
    };
    // 小吧's 50 members at 24 per page make 3 pages, the third holding members 48 and 49; page 4
    // lists nobody, while a missing, non-numeric or zero pn gives page 1. 李毅's 53485 members make
    // 2229 pages; page 500 starts at 499 × 24 = 11976, and pages past 500 repeat page 1's members.
    const Case cases[] = {
        {"小吧", "1", 0, 24},          {"小吧", "3", 48, 2},   {"小吧", "4", 0, 0},
        {"小吧", std::nullopt, 0, 24}, {"小吧", "x7", 0, 24},  {"小吧", "0", 0, 24},
        {"李毅", "500", 11976, 24},    {"李毅", "501", 0, 24}, {"李毅", "2229", 0, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.forum) + " pn=" + c.pn.value_or("(none)"));
        ParsedPage page = Fetch(*server, MemberPageTarget(c.forum, c.pn));
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(page.pageCount, std::string_view(c.forum) == "小吧" ? 3 : 2229);
        int count = std::string_view(c.forum) == "小吧" ? 50 : 53485;
        EXPECT_EQ(page.links, LinksOf(c.forum, count, c.firstMember, c.members));
    }
    // Each case is one member-page request. 小吧 page 1 was served for four pn values: 1, none, x7
    // and 0.
    EXPECT_EQ(server->counters().memberPages.load(), static_cast<int>(std::size(cases)));
    EXPECT_EQ(server->PageRequests("小吧", 1), 4);
    EXPECT_EQ(server->PageRequests("李毅", 501), 1);
    // highestPage records the largest pn asked for, even though 2229 was answered with page 1's
    // members.
    EXPECT_EQ(server->counters().highestPage.load(), 2229);
}

TEST(FakeForumTest, PastTheLimitCanAnswerWithAnEmptyList) {
    auto server =
        StartForum({.forums = {{"李毅", 53485}}, .pastLimit = PastLimitAnswer::EmptyList});
    // With EmptyList, a page past the limit keeps the total page count but lists nobody, instead
    // of repeating page 1.
    ParsedPage page = Fetch(*server, MemberPageTarget("李毅", "501"));
    EXPECT_EQ(page.pageCount, 2229);
    EXPECT_TRUE(page.links.empty());
}

TEST(FakeForumTest, EmptyForumGetsTheEmptyForumPage) {
    auto server = StartForum({.forums = {{"空吧", 0}}});
    ParsedPage page = Fetch(*server, MemberPageTarget("空吧", "1"));
    // The leading > requires the message to be element text, not an attribute value.
    EXPECT_NE(page.text.find(">本吧暂时空无会员"), std::string::npos);
    EXPECT_TRUE(page.links.empty());
}

TEST(FakeForumTest, MixedStyleAlternatesMinifiedAndIndentedPages) {
    auto server = StartForum({.style = StyleMode::Mixed});
    // Minified blocks only: no white space between the div and its link.
    RegexMatcher strict(R"re(<div class="name_wrap"><a href="(/home/main\?un=.*?)")re", false,
                        false, false, true);
    ParsedPage first = Fetch(*server, MemberPageTarget("甲", "1"));
    ParsedPage second = Fetch(*server, MemberPageTarget("甲", "2"));
    // The first page is minified, so the strict pattern matches all 24 blocks; the second is
    // indented and matches none, yet the collector's pattern still finds all 24 links.
    EXPECT_EQ(strict.Match(first.text), 24);
    EXPECT_EQ(strict.Match(second.text), 0);
    EXPECT_EQ(second.links.size(), 24u);
}

TEST(FakeForumTest, HomeLinksOnPagesLeadToTheirOwnUserIds) {
    auto server = StartForum({.defaultMembers = 30});
    // Two forums, so members at the same place in each must not be mixed up.
    for (const char* forum : {"甲", "乙"}) {
        std::vector<FakeMember> members = MakeMembers(forum, 30, kSeed);
        ParsedPage page = Fetch(*server, MemberPageTarget(forum, "2"));
        // 30 members leave six on page 2, members 24 to 29.
        ASSERT_EQ(page.links.size(), 6u);
        for (size_t i = 0; i < page.links.size(); ++i) {
            // Each link's home page must carry the id of the member at that place, 24 + i.
            EXPECT_EQ(UserIdIn(Fetch(*server, page.links[i]).text), members[24 + i].userId);
        }
    }
    // A forum never listed is found too; names no member has yield no ID.
    EXPECT_EQ(UserIdIn(Fetch(*server, HomeLink(MakeMembers("丙", 30, kSeed)[29])).text),
              MakeMembers("丙", 30, kSeed)[29].userId);
    for (const char* name : {"u小30_甲", "u3_甲", "nobody", ""}) {
        EXPECT_EQ(UserIdIn(Fetch(*server, HomeLink({.userName = name})).text), "") << name;
    }
    // 6 + 6 listed links, 1 for 丙 and 4 unknown names make 17 home pages.
    EXPECT_EQ(server->counters().homePages.load(), 17);
}

TEST(FakeForumTest, RefusesTheFirstMemberPagesTheWaysTheServiceDoes) {
    // The first four member-page requests are refused, in order: 429, a captcha redirect, a
    // security-check page and a network-error page; the fifth gets the list. The home page fetched
    // first is not refused and uses up none of the four.
    auto server = StartForum({.refuse = 4});
    FakeMember member = MakeMembers("甲", 1, kSeed)[0];
    EXPECT_EQ(UserIdIn(Fetch(*server, HomeLink(member)).text), member.userId);

    std::string target = MemberPageTarget("甲", "1");
    httplib::Result tooMany = Get(*server, target);
    ASSERT_TRUE(tooMany);
    EXPECT_EQ(tooMany->status, 429);
    httplib::Result captcha = Get(*server, target);
    ASSERT_TRUE(captcha);
    EXPECT_EQ(captcha->status, 302);
    EXPECT_TRUE(captcha->get_header_value("Location")
                    .starts_with("https://wappass.baidu.com/static/captcha/"));
    for (const char* says : {"<title>百度安全验证</title>", "网络不给力，请稍后重试"}) {
        ParsedPage page = Fetch(*server, target);
        EXPECT_EQ(page.status, 200);
        EXPECT_NE(page.text.find(says), std::string::npos) << says;
        EXPECT_TRUE(page.links.empty());
    }
    EXPECT_EQ(Fetch(*server, target).links.size(), 24u);
    EXPECT_EQ(server->counters().refused.load(), 4);
}

// Each of 20 pages asked for twice, as a collector retrying would.
std::vector<int> StatusesWithFailureRate(double rate, uint32_t seed) {
    // 20 full pages of members, so every pn from 1 to 20 is a real page.
    FakeForum server({.defaultMembers = 20 * kMembersPerPage, .seed = seed, .failureRate = rate});
    server.Start();
    std::vector<int> statuses;
    for (int pn = 1; pn <= 20; ++pn) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            statuses.push_back(Fetch(server, MemberPageTarget("甲", std::to_string(pn))).status);
        }
    }
    // Each 500 seen must match one count in failed, so no other fault is mixed in.
    EXPECT_EQ(server.counters().failed.load(), std::count(statuses.begin(), statuses.end(), 500));
    return statuses;
}

TEST(FakeForumTest, FailureRateRepeatsWithTheSeed) {
    std::vector<int> statuses = StatusesWithFailureRate(0.4, 1);
    EXPECT_EQ(statuses, StatusesWithFailureRate(0.4, 1));
    EXPECT_NE(statuses, StatusesWithFailureRate(0.4, 2));
    auto failed = std::count(statuses.begin(), statuses.end(), 500);
    // At 0.4 over 40 requests about 16 fail; the bounds 4 and 28 leave room for chance.
    EXPECT_GT(failed, 4);
    EXPECT_LT(failed, 28);
    bool retrySucceeded = false;
    // Each pair is the two attempts at one page; at least one page must fail and then succeed on
    // retry, so failures are decided per request, not per page.
    for (size_t i = 0; i < statuses.size(); i += 2) {
        retrySucceeded = retrySucceeded || (statuses[i] == 500 && statuses[i + 1] == 200);
    }
    EXPECT_TRUE(retrySucceeded);
    // Every answer is either 200 or 500.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200) + failed, std::ssize(statuses));
    std::vector<int> allFailed = StatusesWithFailureRate(1, 1);
    EXPECT_EQ(std::count(allFailed.begin(), allFailed.end(), 500), std::ssize(allFailed));
}

TEST(FakeForumTest, DroppedConnectionsGetNoAnswer) {
    auto server = StartForum({.dropRate = 1});
    httplib::Result result = Get(*server, MemberPageTarget("甲", "1"));
    EXPECT_FALSE(result);
    EXPECT_GE(server->counters().dropped.load(), 1);
}

TEST(FakeForumTest, SlowBodiesArriveWholeAfterTheLatency) {
    auto slow = StartForum({.latency = std::chrono::milliseconds(100),
                            .slowRate = 1,
                            .slowPause = std::chrono::milliseconds(20)});
    auto plain = StartForum({});
    auto start = std::chrono::steady_clock::now();
    httplib::Result slowPage = Get(*slow, MemberPageTarget("甲", "1"));
    auto elapsed = std::chrono::steady_clock::now() - start;
    httplib::Result plainPage = Get(*plain, MemberPageTarget("甲", "1"));
    ASSERT_TRUE(slowPage && plainPage);
    EXPECT_EQ(slowPage->body, plainPage->body);
    EXPECT_EQ(slowPage->get_header_value("Content-Type"), "text/html");
    // 100 ms of latency plus seven pauses of 20 ms: the body must take at least 240 ms, yet arrive
    // whole and match the plain server's.
    EXPECT_GE(elapsed, std::chrono::milliseconds(100 + 7 * 20));
    EXPECT_EQ(slow->counters().slowed.load(), 1);
}

TEST(FakeForumTest, BrokenAnswersBreakTheWayTheirSwitchSays) {
    using Check = std::function<void(const httplib::Result&)>;
    auto fails = [](const httplib::Result& r) { EXPECT_FALSE(r); };
    struct Case {
        const char* name;
        FakeForumConfig config;
        // Points to the Counters member this case should raise to 1; null in the fault-free
        // control case.
        std::atomic<int> FakeForum::Counters::*counter;
        Check check;
    };
    const Case cases[] = {
        {"burst",
         {.burstRate = 1},
         &FakeForum::Counters::burst,
         [](const httplib::Result& r) {
             ASSERT_TRUE(r);
             EXPECT_TRUE(r->status == 500 || r->status == 429) << r->status;
         }},
        {"cut", {.cutRate = 1}, &FakeForum::Counters::cut, fails},
        {"truncate", {.truncateRate = 1}, &FakeForum::Counters::truncated, fails},
        {"late",
         {.lateRate = 1, .lateBy = std::chrono::milliseconds(600)},
         &FakeForum::Counters::late,
         fails},
        {"loop",
         {.loopRate = 1},
         &FakeForum::Counters::looped,
         [](const httplib::Result& r) {
             ASSERT_TRUE(r);
             EXPECT_EQ(r->status, 302);
             // httplib's client hands the Location over decoded.
             EXPECT_EQ(r->get_header_value("Location"),
                       "/bawu2/platform/listMemberInfo?word=" + Utf8ToGbk("甲") + "&pn=1");
         }},
        {"huge",
         {.hugeRate = 1, .hugeBytes = 1 << 20},
         &FakeForum::Counters::huge,
         [](const httplib::Result& r) {
             ASSERT_TRUE(r);
             EXPECT_EQ(r->body.size(), 1u << 20);
             EXPECT_NE(r->body.find("tbui_total_page"), std::string::npos);
             EXPECT_TRUE(r->body.ends_with("    "));
         }},
        {"blank",
         {.blankRate = 1},
         &FakeForum::Counters::blank,
         [](const httplib::Result& r) {
             ASSERT_TRUE(r);
             EXPECT_EQ(r->status, 200);
             EXPECT_EQ(r->body.find("tbui_total_page"), std::string::npos);
         }},
        {"none",
         {},
         nullptr,
         [](const httplib::Result& r) {
             ASSERT_TRUE(r);
             EXPECT_EQ(r->status, 200);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = StartForum(c.config);
        httplib::Client client("127.0.0.1", server->port());
        // The 300 ms read timeout is shorter than the late case's 600 ms delay, so that answer
        // counts as failed.
        client.set_read_timeout(std::chrono::milliseconds(300));
        c.check(client.Get(MemberPageTarget("甲", "1")));
        if (c.counter != nullptr) {
            EXPECT_EQ((server->counters().*c.counter).load(), 1);
        }
        // PageServed is true only when the page went out unbroken, which here is the none case
        // alone.
        EXPECT_EQ(server->PageServed("甲", 1), c.counter == nullptr);
    }
}

// For each of 20 pages, the blank answers a client asking again and again got before the page.
std::vector<int> BlanksBeforeEachPage(uint32_t seed) {
    FakeForum server({.defaultMembers = 20 * kMembersPerPage, .seed = seed, .blankRate = 0.3});
    server.Start();
    std::vector<int> blanks;
    for (int pn = 1; pn <= 20; ++pn) {
        const std::string target = MemberPageTarget("甲", std::to_string(pn));
        int before = 0;
        // Asks again until the list comes, at most 20 times; each blank answer must leave the page
        // unserved.
        while (before < 20 && Fetch(server, target).links.empty()) {
            EXPECT_FALSE(server.PageServed("甲", pn));
            ++before;
        }
        EXPECT_TRUE(server.PageServed("甲", pn)) << pn;
        blanks.push_back(before);
    }
    // The blank counter equals the total of blanks over all pages.
    EXPECT_EQ(server.counters().blank.load(), std::accumulate(blanks.begin(), blanks.end(), 0));
    return blanks;
}

TEST(FakeForumTest, BlankPagesGiveWayToThePageWhenAskedAgainAndRepeatWithTheSeed) {
    std::vector<int> blanks = BlanksBeforeEachPage(1);
    EXPECT_EQ(blanks, BlanksBeforeEachPage(1));
    EXPECT_NE(blanks, BlanksBeforeEachPage(2));
    // At 0.3, some page must get at least one blank before its list.
    EXPECT_GT(std::count_if(blanks.begin(), blanks.end(), [](int n) { return n > 0; }), 0);
}

TEST(FakeForumTest, BurstsHitWholeRunsOfRequests) {
    // burstLength 4 groups requests into runs of four that fail or succeed together; at rate 0.5
    // over ten runs, both kinds are expected.
    auto server = StartForum({.burstRate = 0.5, .burstLength = 4});
    std::vector<bool> broken;
    for (int i = 0; i < 40; ++i) {
        broken.push_back(Fetch(*server, MemberPageTarget("甲", "1")).status != 200);
    }
    for (size_t run = 0; run < 40; run += 4) {
        // Every request in a run must match the run's first one.
        EXPECT_EQ(std::count(broken.begin() + run, broken.begin() + run + 4, broken[run]), 4);
    }
    auto count = std::count(broken.begin(), broken.end(), true);
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 40);
    // burst counts each broken request, not each run.
    EXPECT_EQ(server->counters().burst.load(), count);
}

TEST(FakeForumTest, GivenNicknamesAndKeptQueries) {
    const std::vector<std::string> nicknames{"<b>x</b>", "行一\n行二"};
    auto server =
        StartForum({.forums = {{"甲", 3}}, .nicknames = {{"甲", nicknames}}, .keepQueries = true});
    std::string target = MemberPageTarget("甲", "1");
    ParsedPage page = Fetch(*server, target);
    // Given nicknames are escaped in the title attribute: markup as entities and the newline as
    // &#10;.
    EXPECT_NE(page.text.find(R"(title="&lt;b&gt;x&lt;/b&gt;")"), std::string::npos);
    EXPECT_NE(page.text.find(R"(title="行一&#10;行二")"), std::string::npos);
    EXPECT_EQ(page.links.size(), 3u);
    // Queries keeps each request's parameters in order, with the forum name as GBK bytes.
    const FakeForum::Query asked{{"word", Utf8ToGbk("甲")}, {"pn", "1"}};
    EXPECT_EQ(server->Queries(), std::vector<FakeForum::Query>{asked});
    EXPECT_TRUE(server->PageServed("甲", 1));
    // HomePageServed turns true only once the member's home page is fetched, not when its link is
    // listed.
    EXPECT_FALSE(server->HomePageServed(MakeMembers("甲", 3, kSeed)[0].userName));
    Fetch(*server, page.links[0]);
    EXPECT_TRUE(server->HomePageServed(MakeMembers("甲", 3, kSeed)[0].userName));
}

TEST(FakeForumTest, ServesTheNoticeAndNothingElse) {
    auto server = StartForum({.notice = "@1今天维护#1http://example.invalid/@1"});
    httplib::Result notice = Get(*server, "/Soft_Notice.txt");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->body, Utf8ToGbk("@1今天维护#1http://example.invalid/@1"));
    // A member list without word, the root and unknown home paths all get 404.
    for (const char* target : {"/", "/bawu2/platform/listMemberInfo?pn=1", "/home/other"}) {
        httplib::Result result = Get(*server, target);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 404) << target;
    }
}

TEST(FakeForumTest, AnswersConcurrentRequests) {
    auto server = StartForum({.defaultMembers = 12 * kMembersPerPage});
    std::vector<std::thread> clients;
    std::atomic<int> fullPages{0};
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&] {
            httplib::Client client("127.0.0.1", server->port());
            for (int pn = 1; pn <= 12; ++pn) {
                httplib::Result r = client.Get(MemberPageTarget("甲", std::to_string(pn)));
                // A bool adds 1 for each full page and 0 otherwise.
                fullPages +=
                    r && r->status == 200 && r->body.find("tbui_total_page") != std::string::npos;
            }
        });
    }
    for (std::thread& t : clients) {
        t.join();
    }
    // 8 threads × 12 pages = 96 full pages, and each thread asked for page 12 once.
    EXPECT_EQ(fullPages.load(), 96);
    EXPECT_EQ(server->counters().memberPages.load(), 96);
    EXPECT_EQ(server->PageRequests("甲", 12), 8);
}

TEST(FakeForumTest, ListensOnAGivenPortUnlessItIsTaken) {
    int port = testing_support::UnusedPort();
    auto first = StartForum({.port = port});
    EXPECT_EQ(first->port(), port);
    EXPECT_TRUE(Get(*first, "/Soft_Notice.txt"));
    // With the first server holding the port, Start on a second one throws runtime_error.
    FakeForum second({.port = port});
    EXPECT_THROW(second.Start(), std::runtime_error);
}

TEST(FakeForumTest, RefusesConfigsThatMakeNoSense) {
    // Each config breaks one rule: a port out of range, a negative count, a rate outside 0 to 1 or
    // NaN, a negative duration, zero threads, an address burst below 1, MixedMarkup without today
    // mode, today settings as given, or shares that name themselves, have an empty or negative
    // source, ask more members than the source has, or form a cycle.
    const FakeForumConfig bad[] = {
        {.port = 70000},
        {.defaultMembers = -1},
        {.forums = {{"", 3}}},
        {.forums = {{"甲", -2}}},
        {.failureRate = 1.5},
        {.dropRate = -0.1},
        {.slowRate = std::nan("")},
        {.latency = std::chrono::milliseconds(-1)},
        {.refuse = -1},
        {.threads = 0},
        {.burstRate = 2},
        {.burstLength = 0},
        {.lateBy = std::chrono::milliseconds(-5)},
        {.hugeRate = -1},
        {.ratePerAddress = -1},
        {.burstPerAddress = 0.5},
        {.style = StyleMode::MixedMarkup},
        {.closedForums = {""}},
        {.today = true},
        {.today = true, .tlsCert = "server.pem"},
        {.plainPort = 70000},
        {.blankRate = 1.5},
        {.shares = {{"甲", {"甲", 1}}}},
        {.shares = {{"乙", {"甲", -1}}}},
        {.shares = {{"乙", {"", 1}}}},
        {.forums = {{"甲", 10}}, .shares = {{"乙", {"甲", 11}}}},
        {.forums = {{"乙", 10}}, .shares = {{"乙", {"甲", 11}}}},
        {.shares = {{"甲", {"乙", 1}}, {"乙", {"丙", 1}}, {"丙", {"甲", 1}}}},
    };
    for (const FakeForumConfig& config : bad) {
        // ConfigError and the constructor must agree: a message from one, invalid_argument from
        // the other.
        EXPECT_FALSE(ConfigError(config).empty());
        EXPECT_THROW(FakeForum{config}, std::invalid_argument);
    }
    EXPECT_EQ(ConfigError({}), "");
    // Chains of shares without a cycle are accepted: 丙 draws on 乙, which draws on 甲.
    EXPECT_EQ(ConfigError({.shares = {{"乙", {"甲", 500}}, {"丙", {"乙", 1}}}}), "");
}

}  // namespace
}  // namespace zelvor::fake_forum
