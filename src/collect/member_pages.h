#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/http_request.h"

namespace zelvor {

inline constexpr std::string_view kDefaultForumSiteRoot = "https://tieba.baidu.com";
// The service never serves member pages past this, whatever its pager says.
inline constexpr int kMaxMemberPages = 500;
// Levels read from badges go up to this; the service's own stop at 18.
inline constexpr int kMaxLevel = 99;

// A member or home page is a few hundred kilobytes; anything far past that is not one, and
// reading it would only cost memory.
inline constexpr size_t kMaxForumPageBytes = size_t{8} << 20;

// Same-host redirects the service gives (plain HTTP to HTTPS, a moved page) are followed up to
// this many times.
inline constexpr int kMaxSiteRedirects = 5;

// The service's permanent redirects (301, 308) that move its host to HTTPS or another port,
// path and query unchanged, kept for a run as browsers keep them: later requests go straight
// there. Safe from many threads.
class PermanentRedirects {
  public:
    // Keeps the redirect from one URL to the other when it is such a move. A page moved
    // elsewhere says nothing of the others, and a route sent to plain HTTP must not take the
    // rest, and the cookie with them, along.
    void Note(std::string_view from, std::string_view to);
    // The URL where the moves kept send it.
    std::string Apply(std::string url) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> moves_;  // origin -> origin, as UrlOrigin writes them
};

// How requests to the forum service are made; shared by page reads and ID lookups.
struct ForumSite {
    std::string root{kDefaultForumSiteRoot};  // ForumSiteRoot: scheme and host, no trailing "/"
    std::string proxy;
    std::string proxyUser;
    std::string proxyPassword;
    // The user's login cookie ("BDUSS=…; STOKEN=…"): sent to the service only, where nobody on
    // the way can read it (CookiesStayPrivate), kept in memory only, never shown or written.
    std::string cookie;
    std::string caFile;  // a CA (PEM) to trust besides the system's
    HttpTimeouts timeouts;
    ConnectionPool* pool = nullptr;           // connections kept between requests
    PermanentRedirects* redirects = nullptr;  // the run's; none kept without
    const std::atomic<bool>* cancel = nullptr;
};

// The root as the user typed it, made a ForumSiteRoot: no trailing "/"; "" when it is not an
// http or https address.
std::string NormalizeSiteRoot(std::string_view root);

// A GET of the URL with the site's connection settings, its cookie and exactly the "Host" and
// "User-Agent" lines the service expects.
HttpRequest ForumSiteRequest(const ForumSite& site, std::string url);

// A GET of a page of the service, following its redirects as long as they stay on its host
// (scheme and port may change), at most kMaxSiteRedirects, and noting its permanent moves in
// site.redirects. A redirect anywhere else (a login or captcha page) is returned as it came.
HttpResponse GetFromSite(const ForumSite& site, std::string url);

std::string MemberPageUrl(std::string_view root, std::string_view forum, int page);
// One read of a member-list page.
HttpResponse ReadMemberPage(const ForumSite& site, std::string_view forum, int page);

// The pager's page count, capture 1.
inline constexpr std::string_view kPageCountPattern = R"(tbui_total_page">共(\d+)页</)";
// A member block of yesterday's markup, run global: capture 1 the home link, 2 the nickname.
// White space may stand between the block's div and its link: the service has served its pages
// both minified and indented.
inline constexpr std::string_view kMemberPattern =
    R"re(<div class="name_wrap">\s*<a href="(/home/main\?un=.*?)" class="user_name" title="(.*?)")re";

std::optional<int> ParsePageCount(std::string_view page);

struct ParsedMember {
    std::string homeLink;  // as the page wrote it
    std::string nickname;
    // The account name, for looking the ID up when the home page shows none; "" for members
    // who have none.
    std::string userName;
    std::string shownNickname;  // the link's text
    int level = 0;              // of the badge after the link; 0 when there is none
    // What only the moderators' list shows; "" or nullopt elsewhere.
    std::string userId;
    std::optional<long long> experience;
    std::optional<long long> threads;
    std::optional<long long> featuredThreads;
    std::string joinTime;
};
// Yesterday's one-line markup by its fixed pattern; where that misses members (today's markup:
// portrait links, line breaks, attributes in any order), every "user_name" link inside a
// "name_wrap" block, read tolerantly. A member's level is the first badge ("forum_level lv7",
// or today's "bawu-info-lv7") between its link and the next member's block.
std::vector<ParsedMember> ParseMembers(std::string_view page);
// The portrait a today's home link names ("/home/main?id=tb.1.…"), without the "?t=…" some
// carry; "" for a link by user name.
std::string PortraitOf(std::string_view homeLink);
bool IsEmptyForum(std::string_view page);

// The moderators' list of a forum: "/bawu2/platform/listMember?word=" + the name in UTF-8 +
// "&pn=" + the page + "&ie=utf-8". Only a login that moderates the forum gets it.
std::string ModeratorPageUrl(std::string_view root, std::string_view forum, int page);
// Its table's rows: the user name (the link's text, also taken as the nickname), experience,
// level, threads, featured threads and join time, by the header's words, and the numeric ID
// and portrait from the tag that carries both as "id" and "portrait". The home link is made
// from the portrait ("/home/main?id=…"). Nothing when the page holds no such table: a login
// without access gets none.
std::optional<std::vector<ParsedMember>> ParseModeratorMembers(std::string_view page);
// A first page that is neither a member list nor an empty forum: the service does not open the
// forum, or it does not exist.
bool IsClosedForum(std::string_view page);

// Whether the service asks us to slow down: a 429, or a 503 that says when to come back. Such
// an answer is waited out and asked again; it is no failure.
bool IsRateLimited(const HttpResponse& response);
// Whether the service answered with one of its defences (captcha, security check, a redirect
// off its host) instead of the page: not an empty forum, but a reason to back off for long.
bool IsRefusal(const HttpResponse& response, std::string_view siteRoot);
// A redirect to the service's captcha.
bool IsCaptchaRedirect(const HttpResponse& response);
// What the refusal asks of us, for the user: "服务器要求验证" and the like.
std::string RefusalText(const HttpResponse& response);

// The page limit typed in "采集页数：": a positive whole number, else nullopt.
std::optional<int> ParsePageLimit(std::string_view text);
// The same, but a number past the pages the service shows (however long) is those pages;
// clamped says so.
std::optional<int> PageLimitToRead(std::string_view text, bool& clamped);
inline constexpr std::string_view kPageLimitClampedMessage =
    "贴吧最多显示500页会员，已按500页采集。";
inline constexpr std::string_view kBadPageLimitMessage = "采集页数必须是大于0的整数，请重新填写。";

}  // namespace zelvor
