/*
 * Tests ClassifyAnswer, which sorts an HTTP response for a site root into Page, RateLimited,
 * Refused, Failed or Final. Each table row is one response built by the helpers below, named so a
 * failure shows which one, together with the kind it must get.
 */
#include "collect/requester.h"

#include <gtest/gtest.h>

#include "forum_pages.h"

namespace zelvor {
namespace {

constexpr std::string_view kRoot = "https://tieba.baidu.com";

struct Answer {
    const char* name;
    HttpResponse response;
    AnswerKind kind;
};

// Builds a connected response with no transport error, carrying the given status, header text,
// redirect location and body.
HttpResponse Response(long status, std::string headers = {}, std::string location = {},
                      std::string body = {}) {
    HttpResponse response;
    response.connected = true;
    response.status = status;
    response.headers = std::move(headers);
    response.location = std::move(location);
    response.body = std::move(body);
    return response;
}

// Builds a response with a transport error and its message, so a read cut short after a 200 can be
// told from a page that was answered in full.
HttpResponse TransportFailure(HttpError error, bool connected, long status) {
    HttpResponse response;
    response.error = error;
    response.errorMessage = HttpErrorMessage(error);
    response.connected = connected;
    response.status = status;
    return response;
}

// Only a page the service answered in full is one; a slow-down is waited out, a defence is
// backed away from, and only what asking again cannot change is final.
TEST(RequesterTest, AnswersAreClassifiedByWhatTheyAskOfTheRun) {
    using enum AnswerKind;
    // A 503 is a rate limit only with Retry-After. A redirect to a captcha or to another host is a
    // refusal, while one that stays on the site is final. Security pages are refused whether they
    // come as 403 or 200.
    const Answer answers[] = {
        {"member page",
         Response(200, "", "", fake_forum::SampleMemberPage(fake_forum::PageStyle::Minified)),
         Page},
        {"429", Response(429), RateLimited},
        {"503 with Retry-After", Response(503, "Retry-After: 30\r\n"), RateLimited},
        {"503", Response(503), Failed},
        {"500", Response(500), Failed},
        {"no connection", TransportFailure(HttpError::ConnectionFailed, false, 0), Failed},
        {"cut short", TransportFailure(HttpError::ReadFailed, true, 200), Failed},
        {"captcha", Response(302, "", "https://wappass.baidu.com/static/captcha/tuxing.html"),
         Refused},
        {"off the host", Response(302, "", "https://www.baidu.com/"), Refused},
        {"security check", Response(403, "", "", fake_forum::RenderTodaySecurityPage()), Refused},
        {"security check, 200", Response(200, "", "", fake_forum::RenderSecurityCheckPage()),
         Refused},
        {"404", Response(404), Final},
        {"redirect left over", Response(302, "", "/bawu2/platform/listMemberInfo?pn=2"), Final},
    };
    for (const Answer& a : answers) {
        EXPECT_EQ(ClassifyAnswer(a.response, kRoot), a.kind) << a.name;
    }
}

}  // namespace
}  // namespace zelvor
