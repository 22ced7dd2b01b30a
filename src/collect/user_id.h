#pragma once

#include <string>
#include <string_view>

#include "collect/member_pages.h"
#include "collect/member_record.h"

namespace zelvor {

// The private-message link on a home page: capture 1 the user ID.
inline constexpr std::string_view kUserIdPattern = R"re(href="/im/pcmsg\?from=(.*?)")re";

// The first capture of kUserIdPattern; "" when there is none or the pattern gave up on the page.
std::string ParseUserId(std::string_view homePage);

// The member's home page: ForumSiteRoot followed by the home link, as a browser reads it.
std::string HomePageUrl(std::string_view root, const MemberRecord& record);

// The service's user JSON, which knows the ID of members whose home page is closed.
std::string UserJsonUrl(std::string_view root, std::string_view userName);

// What a page said of a member's ID: the ID; that there is none to be had; or nothing that
// could be read, which is no answer.
enum class IdFinding { Found, None, Unreadable };
struct IdAnswer {
    IdFinding finding = IdFinding::Unreadable;
    std::string userId;  // when found
};

// A home page: its ID; none when it is a whole page without one (closed, or of a user the
// service does not know); unreadable when it is not a whole page, or the pattern gave up on it.
IdAnswer ReadHomePage(std::string_view page);
// The user JSON: "creator.id", a number or a string of digits; none when it says the user does
// not exist (no creator, or the empty answer the service gives a name it does not know);
// unreadable when it is not such JSON.
IdAnswer ReadUserJson(std::string_view json);

}  // namespace zelvor
