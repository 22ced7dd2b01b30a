#pragma once

#include <string>
#include <string_view>

#include "collect/member_pages.h"
#include "collect/member_record.h"

namespace zelvor {

// The private-message link on a home page: capture 1 the user ID.
inline constexpr std::string_view kUserIdPattern = R"re(href="/im/pcmsg\?from=(.*?)")re";

// The first capture of kUserIdPattern; "" when there is none.
std::string ParseUserId(std::string_view homePage);

// The member's home page: ForumSiteRoot followed by the home link, as a browser reads it.
std::string HomePageUrl(std::string_view root, const MemberRecord& record);

// The service's user JSON, which knows the ID of members whose home page is closed.
std::string UserJsonUrl(std::string_view root, std::string_view userName);
// "creator.id" of the user JSON, a number or a string of digits; "" when it holds none.
std::string ParseUserJson(std::string_view json);

struct UserIdLookup {
    HttpResponse response;  // the last one asked for
    std::string userId;
};

// The home page, and when it shows no ID and the member has a user name, the user JSON; one
// read of each.
UserIdLookup LookUpUserId(const ForumSite& site, const MemberRecord& record);

}  // namespace zelvor
