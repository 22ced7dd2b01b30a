// The fake forum as the service is today: HTTPS, UTF-8 pages in today's markup, portraits,
// user_json and today's refusals.

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_forum.h"
#include "forum_client.h"
#include "forum_pages.h"
#include "loopback_server.h"
#include "text/gbk.h"
#include "text/html_entities.h"
#include "text/regex_matcher.h"

namespace zelvor::fake_forum {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A name link read the tolerant way a client of today's pages must read it.
struct NameLink {
    // Kept exactly as it appears in the attribute, with no entity decoding, so tests can compare
    // it directly with the link helpers' output.
    std::string href;
    std::string title;  // entities decoded
    std::string text;   // entities decoded, any span around it taken off
    // Set when the attributes of the anchor tag contain a newline, meaning the tag was written
    // over more than one line.
    bool brokenOverLines = false;
    // Set when the anchor's attribute list opens with class= instead of href=, so attribute order
    // was varied.
    bool classFirst = false;
    // Set only when the link text is exactly one span element from its first byte to its last.
    bool spanned = false;
};

// Finds the first anchor in each name_wrap div, allowing whitespace between the div and the
// anchor, then reads the anchor's attributes with a second pattern. Attribute order and line
// breaks therefore do not matter. Links are returned in page order, so tests can line them up with
// members by index.
std::vector<NameLink> NameLinks(const std::string& page) {
    RegexMatcher link(R"re(<div class="name_wrap">\s*<a\s([^>]*)>(.*?)</a>)re", false, false, false,
                      true);
    std::vector<NameLink> links;
    // Match returns the number of matches, and Capture(i, g) reads group g of match i. Group 1
    // holds the raw attribute text and group 2 holds the inner markup.
    for (int i = 0, n = link.Match(page); i < n; ++i) {
        std::string attributes = link.Capture(i, 1);
        std::string text = link.Capture(i, 2);
        NameLink found;
        // Reads only name="value" pairs with double quotes. Attributes other than href and title
        // are ignored, and a repeated name keeps its last value.
        RegexMatcher attribute(R"re((\w+)="([^"]*)")re", false, false, false, true);
        for (int k = 0, m = attribute.Match(attributes); k < m; ++k) {
            std::string name = attribute.Capture(k, 1);
            if (name == "href") {
                found.href = attribute.Capture(k, 2);
            } else if (name == "title") {
                found.title = DecodeHtmlEntities(attribute.Capture(k, 2));
            }
        }
        found.brokenOverLines = attributes.find('\n') != std::string::npos;
        found.classFirst = attributes.starts_with("class=");
        found.spanned = text.starts_with("<span>") && text.ends_with("</span>");
        // 6 is the length of "<span>" and 13 is 6 plus the 7 of "</span>". For "<span>ab</span>"
        // (15 bytes), substr(6, 2) gives "ab". Entities are decoded only after the span is taken
        // off.
        found.text = DecodeHtmlEntities(found.spanned ? text.substr(6, text.size() - 13) : text);
        links.push_back(std::move(found));
    }
    return links;
}

// The total from the pager's "共N页" label. The result is nullopt when the page has no pager, so
// comparing it with an int fails instead of throwing.
std::optional<int> PageCount(const std::string& page) {
    RegexMatcher total(R"(<span class="tbui_total_page">共(\d+)页</span>)");
    return total.Match(page) > 0 ? std::optional(std::stoi(total.Capture(0, 1))) : std::nullopt;
}

// The Location header as sent: httplib's client hands it over decoded.
std::string LocationSent(int port, const std::string& target) {
    // A raw socket is used so the Location header can be read byte for byte. If connect fails, the
    // answer stays empty, and the descriptor is still closed.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        std::string request =
            "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        // Connection: close makes the server end the stream after answering, which is what lets
        // the recv loop end when recv returns 0.
        send(fd, request.data(), request.size(), 0);
        char buffer[4096];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    // Requires a 301 status line, then skips header lines lazily up to Location and captures its
    // value up to the CR. When there is no match, the whole answer is returned, so a failing
    // EXPECT shows what actually came back.
    RegexMatcher location(R"(^HTTP/1\.1 301 .*\r\n(?:.*\r\n)*?Location: (.*)\r)");
    return location.Match(answer) > 0 ? location.Capture(0, 1) : answer;
}

// Only a client given the test CA file may complete the handshake, whether it names the loopback
// address or localhost. Another CA, or no CA file at all, must fail verification.
TEST(TodayFakeForumTest, HttpsIsTrustedThroughTheTestCaOnly) {
    int plainPort = testing_support::UnusedPort();
    auto server = StartForum(Today({.plainPort = plainPort}));
    EXPECT_EQ(server->Url(), "https://127.0.0.1:" + std::to_string(server->port()));
    EXPECT_EQ(server->PlainUrl(), "http://127.0.0.1:" + std::to_string(plainPort));
    struct Case {
        const char* host;
        const char* ca;  // nothing: the system's store
        bool trusted;
    };
    const Case cases[] = {
        {"127.0.0.1", "ca.pem", true},
        {"localhost", "ca.pem", true},
        {"127.0.0.1", "other-ca.pem", false},
        {"127.0.0.1", nullptr, false},
    };
    for (const Case& c : cases) {
        // Labels each case so a failure names the host and CA it was checking.
        SCOPED_TRACE(std::string(c.host) + " " + (c.ca ? c.ca : "(system)"));
        httplib::Client client("https://" + std::string(c.host) + ":" +
                               std::to_string(server->port()));
        if (c.ca != nullptr) {
            client.set_ca_cert_path(CaFile(c.ca));
        }
        httplib::Result result = client.Get("/Soft_Notice.txt");
        if (c.trusted) {
            ASSERT_TRUE(result) << httplib::to_string(result.error());
            EXPECT_EQ(result->status, 200);
        } else {
            // An untrusted case must fail at certificate verification, not at connecting or
            // reading.
            EXPECT_EQ(result.error(), httplib::Error::SSLServerVerification);
        }
    }
    // 2 because only the two trusted cases reach the notice handler, and the failed handshakes are
    // not counted.
    EXPECT_EQ(server->counters().notices.load(), 2);

    FakeForumConfig missing = Today({});
    missing.tlsCert = CaFile("no-such.pem");
    // Built directly instead of through StartForum, so that the throw from Start, caused by the
    // missing certificate file, can be caught here.
    FakeForum unstartable(missing);
    EXPECT_THROW(unstartable.Start(), std::runtime_error);
}

TEST(TodayFakeForumTest, PlainPortSendsEveryRequestToTheSamePlaceOverHttps) {
    auto server = StartForum(Today({}));
    for (const std::string& target :
         {MemberPageTarget("甲", "2"), std::string("/home/main?id=tb.1.0a1b2c3d.x&fr=furank"),
          std::string("/Soft_Notice.txt"), std::string("/nowhere")}) {
        // The redirect keeps the whole target, including the query and even an unknown path, and
        // only swaps in the HTTPS origin.
        EXPECT_EQ(LocationSent(server->plainPort(), target), server->Url() + target);
    }
    // 4 redirects and no pages served: a request on the plain port is redirected and never handled
    // there as well.
    EXPECT_EQ(server->counters().redirected.load(), 4);
    EXPECT_EQ(server->counters().memberPages.load() + server->counters().homePages.load() +
                  server->counters().notices.load(),
              0);
}

TEST(TodayFakeForumTest, MembersHavePortraitsTenDigitIdsAndSomeLackNameOrOpenHomePage) {
    // Both generators are given the same forum and seed, so index i refers to the same person in
    // both lists.
    const std::vector<FakeMember> members = MakeTodayMembers("甲", 700, kSeed);
    const std::vector<FakeMember> yesterdays = MakeMembers("甲", 700, kSeed);
    // The expected portrait is "tb.1.", 8 lowercase hex digits, a dot, then 22 characters drawn
    // from letters, digits, '_' and '-'.
    RegexMatcher portraitShape(R"(^tb\.1\.[0-9a-f]{8}\.[A-Za-z0-9_-]{22}$)");
    RegexMatcher idShape(R"(^\d{10}$)");
    std::set<std::string> ids;
    std::set<std::string> portraits;
    int nameless = 0;
    int closed = 0;
    int both = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        const FakeMember& m = members[i];
        EXPECT_EQ(portraitShape.Match(m.portrait), 1) << m.portrait;
        EXPECT_EQ(idShape.Match(m.userId), 1) << m.userId;
        ids.insert(m.userId);
        portraits.insert(m.portrait);
        EXPECT_EQ(m.nickname, yesterdays[i].nickname);
        // Today's member keeps yesterday's user name or has none, but never has a different one.
        EXPECT_TRUE(m.userName.empty() || m.userName == yesterdays[i].userName);
        nameless += m.userName.empty();
        closed += m.homePageClosed;
        both += m.userName.empty() && m.homePageClosed;
    }
    EXPECT_EQ(ids.size(), members.size());
    EXPECT_EQ(portraits.size(), members.size());
    // Out of 700 members, about 100 are nameless and about 140 are closed. 700 × 100/700 × 140/700
    // = 20, which is the expected overlap if the two traits fall independently.
    EXPECT_NEAR(nameless, 100, 10);
    EXPECT_NEAR(closed, 140, 10);
    EXPECT_NEAR(both, 20, 5);
    // A small forum shows the same leading members; another forum or seed, other portraits.
    EXPECT_EQ(MakeTodayMembers("甲", 3, kSeed)[2].portrait, members[2].portrait);
    EXPECT_NE(MakeTodayMembers("乙", 1, kSeed)[0].portrait, members[0].portrait);
    EXPECT_NE(MakeTodayMembers("甲", 1, kSeed + 1)[0].portrait, members[0].portrait);
}

TEST(TodayFakeForumTest, PagesListMembersByPortraitInVariedUtf8Markup) {
    auto server = StartForum(Today({.forums = {{"甲", 30}}}));
    const std::vector<FakeMember> members = MakeTodayMembers("甲", 30, kSeed);
    std::vector<NameLink> links;
    for (const char* pn : {"1", "2"}) {
        SCOPED_TRACE(pn);
        // The forum's name as GBK, the way yesterday's clients ask, or as UTF-8 with ie=utf-8.
        httplib::Result page = Get(*server, MemberPageTarget("甲", pn));
        httplib::Result asUtf8 = Get(*server, "/bawu2/platform/listMemberInfo",
                                     {{"word", "甲"}, {"ie", "utf-8"}, {"pn", pn}});
        ASSERT_TRUE(page && asUtf8);
        EXPECT_EQ(asUtf8->body, page->body);
        EXPECT_EQ(page->status, 200);
        EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_TRUE(IsValidUtf8(page->body));
        EXPECT_THAT(page->body, HasSubstr(R"(<meta charset="utf-8">)"));
        EXPECT_EQ(PageCount(page->body), 2);
        std::vector<NameLink> onPage = NameLinks(page->body);
        links.insert(links.end(), onPage.begin(), onPage.end());
    }
    // 30 links across the two pages. Their order follows the generator's order, so links[i]
    // belongs to members[i].
    ASSERT_EQ(links.size(), 30u);
    int broken = 0;
    int classFirst = 0;
    int spanned = 0;
    int untitled = 0;
    for (size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(links[i].href, TodayHomeLink(members[i]));
        EXPECT_EQ(links[i].title, members[i].userName);
        EXPECT_EQ(links[i].text, members[i].nickname);
        broken += links[i].brokenOverLines;
        classFirst += links[i].classFirst;
        spanned += links[i].spanned;
        untitled += links[i].title.empty();
    }
    // Each markup variation must appear at least once among the 30 links, or the tolerant reading
    // in NameLinks goes untested.
    EXPECT_GT(broken, 0);
    EXPECT_GT(classFirst, 0);
    EXPECT_GT(spanned, 0);
    EXPECT_GT(untitled, 0);
}

TEST(TodayFakeForumTest, MixedMarkupPagesShowSomeMembersInYesterdaysMarkup) {
    // MixedMarkup renders some links in yesterday's form, with an un= href and the nickname as the
    // title, among today's portrait links.
    auto server = StartForum(Today({.forums = {{"甲", 24}}, .style = StyleMode::MixedMarkup}));
    const std::vector<FakeMember> members = MakeTodayMembers("甲", 24, kSeed);
    httplib::Result result = Get(*server, MemberPageTarget("甲", "1"));
    ASSERT_TRUE(result);
    std::vector<NameLink> links = NameLinks(result->body);
    ASSERT_EQ(links.size(), members.size());
    int yesterdays = 0;
    for (size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(i);
        const FakeMember& m = members[i];
        // A link is counted as yesterday's form when its href is HomeLink. Such members must have
        // a user name, and their title carries the nickname instead of the user name.
        if (links[i].href == HomeLink(m)) {
            ++yesterdays;
            EXPECT_FALSE(m.userName.empty());
            EXPECT_EQ(links[i].title, m.nickname);
        } else {
            EXPECT_EQ(links[i].href, TodayHomeLink(m));
            EXPECT_EQ(links[i].title, m.userName);
        }
        EXPECT_EQ(links[i].text, m.nickname);
    }
    EXPECT_GT(yesterdays, 0);
    // std::ssize gives a signed size so it compares with the int counter.
    EXPECT_LT(yesterdays, std::ssize(links));
    // Yesterday's strict one-line reading still finds those members.
    RegexMatcher strict(R"re(<div class="name_wrap"><a href="/home/main\?un=)re", false, false,
                        false, true);
    EXPECT_EQ(strict.Match(result->body), yesterdays);
    // 24 members fit on a single page, so the pager shows 1.
    EXPECT_EQ(PageCount(result->body), 1);
}

TEST(TodayFakeForumTest, HomePagesByPortraitOrNameHoldTheIdUnlessClosed) {
    auto server = StartForum(Today({.forums = {{"甲", 30}}}));
    const std::vector<FakeMember> members = MakeTodayMembers("甲", 30, kSeed);
    for (const FakeMember& m : members) {
        SCOPED_TRACE(m.portrait);
        httplib::Result result = Get(*server, TodayHomeLink(m));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=utf-8");
        // A closed home page must carry no ID at all, and it must show the closed-page notice
        // instead.
        EXPECT_EQ(UserIdIn(result->body), m.homePageClosed ? "" : m.userId);
        EXPECT_EQ(result->body.find("抱歉，该用户的个人主页暂不开放") != std::string::npos,
                  m.homePageClosed);
    }
    // By user name, in GBK or UTF-8; a closed page stays closed whichever way it is asked for.
    ASSERT_TRUE(members[7].homePageClosed && !members[7].userName.empty());
    for (const FakeMember* m : {&members[0], &members[7]}) {
        // Each member is looked up twice: once with the name GBK-encoded in the target, and once
        // as UTF-8 in the params with ie=utf-8.
        for (const httplib::Result& result :
             {Get(*server, "/home/main?un=" + PercentEncodeGbk(m->userName)),
              Get(*server, "/home/main", {{"un", m->userName}, {"ie", "utf-8"}})}) {
            ASSERT_TRUE(result);
            EXPECT_EQ(UserIdIn(result->body), m->homePageClosed ? "" : m->userId);
        }
    }
    // An unknown portrait, an unknown name and an empty name all get the not-found page instead of
    // an error status.
    for (const char* target : {"/home/main?id=tb.1.00000000.AAAAAAAAAAAAAAAAAAAAAA",
                               "/home/main?un=nobody", "/home/main?un=&ie=utf-8"}) {
        httplib::Result result = Get(*server, target);
        ASSERT_TRUE(result);
        EXPECT_THAT(result->body, HasSubstr("用户不存在")) << target;
    }
    // A forum nobody configured: its portraits lead home once its list has been asked for.
    FakeMember unlisted = MakeTodayMembers("乙", 1, kSeed)[0];
    // 乙 is not configured, so before its member list has been requested its portraits lead
    // nowhere.
    EXPECT_EQ(UserIdIn(BodyOf(Get(*server, TodayHomeLink(unlisted)))), "");
    // The answer is ignored. The request is made only so that it registers 乙's members and their
    // home pages.
    Get(*server, MemberPageTarget("乙", "1"));
    EXPECT_EQ(UserIdIn(BodyOf(Get(*server, TodayHomeLink(unlisted)))), unlisted.userId);
    // HomePageServed records the portraits whose home pages were asked for.
    EXPECT_TRUE(server->HomePageServed(members[0].portrait));
}

TEST(TodayFakeForumTest, UserJsonGivesTheIdOfKnownNamesOnly) {
    auto server = StartForum(Today({.forums = {{"甲", 30}}}));
    const std::vector<FakeMember> members = MakeTodayMembers("甲", 30, kSeed);
    // The second one's home page is closed: user_json is how a client still finds the ID.
    ASSERT_TRUE(members[7].homePageClosed && !members[7].userName.empty());
    for (const FakeMember* m : {&members[0], &members[7]}) {
        httplib::Result result =
            Get(*server, "/i/sys/user_json", {{"un", m->userName}, {"ie", "utf-8"}});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
        nlohmann::json json = nlohmann::json::parse(result->body);
        // The id's type is checked first, so an id sent as a string fails here with the body shown
        // instead of throwing in get.
        ASSERT_TRUE(json["creator"]["id"].is_number_integer()) << result->body;
        EXPECT_EQ(json["creator"]["id"].get<long long>(), std::stoll(m->userId));
        EXPECT_EQ(json["creator"]["name"], m->userName);
        EXPECT_EQ(json["creator"]["portrait"], m->portrait);
        EXPECT_TRUE(server->UserJsonServed(m->userName));
    }
    // "nobody" and members[2]'s name must both give a null creator.
    for (const std::string& name : {std::string("nobody"), members[2].userName}) {
        httplib::Result result = Get(*server, "/i/sys/user_json", {{"un", name}, {"ie", "utf-8"}});
        ASSERT_TRUE(result);
        nlohmann::json json = nlohmann::json::parse(result->body);
        EXPECT_TRUE(json["creator"].is_null()) << result->body;
    }
    // 4 counts every user_json request, the two hits and the two null answers alike.
    EXPECT_EQ(server->counters().userJson.load(), 4);

    // With failureRate 1, the very first request fails with a 500 and is counted as failed.
    auto failing = StartForum(Today({.failureRate = 1}));
    httplib::Result result =
        Get(*failing, "/i/sys/user_json", {{"un", members[0].userName}, {"ie", "utf-8"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 500);
    EXPECT_EQ(failing->counters().failed.load(), 1);
}

// ASSERT_TRUE here returns only from this helper, so the calling test goes on after a missing
// answer. A captcha refusal is a 302 to the captcha page that carries a backurl, and any other
// refusal is a 403 security page in UTF-8.
void ExpectRefusal(const httplib::Result& result, bool captcha) {
    ASSERT_TRUE(result);
    if (captcha) {
        EXPECT_EQ(result->status, 302);
        std::string location = result->get_header_value("Location");
        EXPECT_TRUE(
            location.starts_with("https://wappass.baidu.com/static/captcha/tuxing.html?ak="))
            << location;
        EXPECT_THAT(location, HasSubstr("&backurl="));
        return;
    }
    EXPECT_EQ(result->status, 403);
    for (const char* says :
         {R"(<meta charset="utf-8">)", "<title>百度安全验证</title>", "网络不给力，请稍后重试"}) {
        EXPECT_THAT(result->body, HasSubstr(says));
    }
}

TEST(TodayFakeForumTest, RefusesWithCaptchaRedirectsAndSecurityPagesInTurn) {
    // With refuse = 4, the next four member-page requests are refused. Home pages and user_json
    // are not refused, as the two requests before the loop show.
    auto server = StartForum(Today({.forums = {{"甲", 30}}, .refuse = 4}));
    const FakeMember member = MakeTodayMembers("甲", 1, kSeed)[0];
    EXPECT_EQ(UserIdIn(BodyOf(Get(*server, TodayHomeLink(member)))), member.userId);
    EXPECT_THAT(
        BodyOf(Get(*server, "/i/sys/user_json", {{"un", member.userName}, {"ie", "utf-8"}})),
        HasSubstr(R"("id":)" + member.userId));
    const std::string target = MemberPageTarget("甲", "1");
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE(turn);
        // Refusals alternate, starting with a captcha: turns 0 and 2 redirect, and turns 1 and 3
        // get the security page.
        ExpectRefusal(Get(*server, target), turn % 2 == 0);
    }
    // Once the four refusals are used up, the page is served normally with 24 of the 30 members.
    EXPECT_EQ(NameLinks(BodyOf(Get(*server, target))).size(), 24u);
    EXPECT_EQ(server->counters().refused.load(), 4);

    // refuseAll spreads the refusals over every route, in the same alternating turn. The home page
    // gets the captcha, user_json gets the security page, and the third request is served.
    auto everywhere = StartForum(Today({.forums = {{"甲", 30}}, .refuse = 2, .refuseAll = true}));
    ExpectRefusal(Get(*everywhere, TodayHomeLink(member)), true);
    ExpectRefusal(Get(*everywhere, "/i/sys/user_json", {{"un", member.userName}, {"ie", "utf-8"}}),
                  false);
    EXPECT_EQ(UserIdIn(BodyOf(Get(*everywhere, TodayHomeLink(member)))), member.userId);
}

TEST(TodayFakeForumTest, ClosedForumsSaySoInEitherService) {
    for (bool today : {false, true}) {
        SCOPED_TRACE(today);
        FakeForumConfig config{.closedForums = {"封"}};
        auto server = StartForum(today ? Today(config) : config);
        httplib::Result closed = Get(*server, MemberPageTarget("封", "1"));
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->status, 200);
        // Yesterday's service answers in GBK, so its body is converted before searching for the
        // Chinese text.
        std::string text = today ? closed->body : GbkToUtf8(closed->body);
        EXPECT_THAT(text, HasSubstr("本吧暂不开放"));
        EXPECT_THAT(text, HasSubstr(today ? R"(charset="utf-8")" : R"(charset="gbk")"));
        // A closed forum shows neither a pager, a list, nor the empty-forum message.
        for (const char* absent : {"tbui_total_page", "name_wrap", "空无会员"}) {
            EXPECT_THAT(text, Not(HasSubstr(absent)));
        }
        httplib::Result open = Get(*server, MemberPageTarget("甲", "1"));
        ASSERT_TRUE(open);
        EXPECT_THAT(today ? open->body : GbkToUtf8(open->body), HasSubstr("共21页"));
    }
}

// Either service's member page as text.
std::string PageText(const FakeForum& server, std::string_view forum, const std::string& pn,
                     bool today) {
    // BodyOf already fails the test when no answer comes, and the empty result then converts to
    // empty text.
    std::string body = BodyOf(Get(server, MemberPageTarget(forum, pn)));
    return today ? body : GbkToUtf8(body);
}

TEST(TodayFakeForumTest, SharedMembersAreTheSamePeopleInEitherService) {
    for (bool today : {false, true}) {
        SCOPED_TRACE(today);
        // 乙's 40-member list begins with the first 30 members of 甲.
        FakeForumConfig config{.forums = {{"甲", 50}, {"乙", 40}}, .shares = {{"乙", {"甲", 30}}}};
        auto server = StartForum(today ? Today(config) : config);
        // Both generators share a signature, so either one fits the same variable.
        auto make = today ? MakeTodayMembers : MakeMembers;
        const std::vector<FakeMember> theirs = make("甲", 50, kSeed);
        const std::vector<FakeMember> own = make("乙", 40, kSeed);
        std::vector<NameLink> links;
        for (const char* pn : {"1", "2"}) {
            std::string page = PageText(*server, "乙", pn, today);
            EXPECT_EQ(PageCount(page), 2);
            std::vector<NameLink> onPage = NameLinks(page);
            links.insert(links.end(), onPage.begin(), onPage.end());
        }
        ASSERT_EQ(links.size(), 40u);
        for (size_t i = 0; i < links.size(); ++i) {
            // Positions 30 to 39 are 乙's own members at those same positions, not own[i - 30].
            const FakeMember& m = i < 30 ? theirs[i] : own[i];
            EXPECT_EQ(links[i].href, today ? TodayHomeLink(m) : HomeLink(m)) << i;
            EXPECT_EQ(links[i].text, m.nickname) << i;
        }
        // Named and nameless, with open and closed home pages, on either side of the last shared.
        for (size_t i : {0, 7, 9, 29, 30}) {
            SCOPED_TRACE(i);
            const FakeMember& m = i < 30 ? theirs[i] : own[i];
            const std::string id = m.homePageClosed ? "" : m.userId;
            EXPECT_EQ(UserIdIn(BodyOf(Get(*server, links[i].href))), id);
            // Lookups by name and through user_json are made only in today's service and only for
            // named members.
            if (!today || m.userName.empty()) {
                continue;
            }
            EXPECT_EQ(
                UserIdIn(BodyOf(Get(*server, "/home/main?un=" + PercentEncodeGbk(m.userName)))),
                id);
            nlohmann::json json = nlohmann::json::parse(
                BodyOf(Get(*server, "/i/sys/user_json", {{"un", m.userName}, {"ie", "utf-8"}})));
            EXPECT_EQ(json["creator"]["id"], std::stoll(m.userId));
            EXPECT_EQ(json["creator"]["portrait"], m.portrait);
        }
    }
}

TEST(TodayFakeForumTest, BlankPagesAreTheFrameOfAMemberPageWithNothingInIt) {
    for (bool today : {false, true}) {
        SCOPED_TRACE(today);
        auto start = [today](FakeForumConfig config) {
            return StartForum(today ? Today(config) : config);
        };
        // blankRate 1 blanks every member page: the unconfigured 甲, the empty 空 and the closed 封
        // alike.
        auto blanking = start({.forums = {{"空", 0}}, .blankRate = 1, .closedForums = {"封"}});
        // A default server renders each page normally, and its frame is the reference the blank
        // page must reproduce.
        auto listing = start({});
        for (const char* forum : {"甲", "空", "封"}) {
            SCOPED_TRACE(forum);
            httplib::Result blank = Get(*blanking, MemberPageTarget(forum, "1"));
            ASSERT_TRUE(blank);
            EXPECT_EQ(blank->status, 200);
            EXPECT_EQ(blank->get_header_value("Content-Type"),
                      today ? "text/html; charset=utf-8" : "text/html");
            const std::string text = today ? blank->body : GbkToUtf8(blank->body);
            // Up to the list and past the pager, a blank page is the page itself.
            const std::string page = PageText(*listing, forum, "1", today);
            // The blank page must match the real page up to the member_list div and from the last
            // closing div onward.
            EXPECT_TRUE(
                text.starts_with(page.substr(0, page.find(R"(<div class="member_list">)"))));
            EXPECT_TRUE(text.ends_with(page.substr(page.rfind("</div>"))));
            for (const char* absent :
                 {"member_list", "name_wrap", "tbui_total_page", "空无会员", "本吧暂不开放"}) {
                EXPECT_THAT(text, Not(HasSubstr(absent)));
            }
        }
        // 3, one blank per forum requested. A blank answer is not recorded as a served page, so
        // PageServed stays false.
        EXPECT_EQ(blanking->counters().blank.load(), 3);
        EXPECT_FALSE(blanking->PageServed("甲", 1));
    }
}

TEST(TodayFakeForumTest, RecordsTheCookieOfEveryRequestOnBothPorts) {
    auto server = StartForum(Today({.forums = {{"甲", 3}}}));
    const FakeMember member = MakeTodayMembers("甲", 1, kSeed)[0];
    httplib::Client plain(server->PlainUrl());
    // The plain port records the cookie too, even though it only redirects.
    ASSERT_TRUE(plain.Get("/Soft_Notice.txt", {{"Cookie", "BAIDUID=P1:FG=1"}}));
    Get(*server, MemberPageTarget("甲", "1"), {}, {{"Cookie", "BAIDUID=A1:FG=1; BDUSS=b~c"}});
    // A request with no Cookie header is recorded as an empty string, which keeps one entry per
    // request.
    Get(*server, TodayHomeLink(member));
    Get(*server, "/i/sys/user_json", {{"un", member.userName}, {"ie", "utf-8"}},
        {{"Cookie", "c=3"}});
    Get(*server, "/Soft_Notice.txt", {}, {{"Cookie", "d=4"}});
    // Entries appear in the order the requests arrived, across both ports.
    EXPECT_EQ(server->CookiesSeen(),
              (std::vector<std::string>{"BAIDUID=P1:FG=1", "BAIDUID=A1:FG=1; BDUSS=b~c", "", "c=3",
                                        "d=4"}));
}

}  // namespace
}  // namespace zelvor::fake_forum
