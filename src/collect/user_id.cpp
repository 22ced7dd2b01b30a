#include "collect/user_id.h"

#include <nlohmann/json.hpp>

#include "text/ascii.h"
#include "text/gbk.h"
#include "text/html_entities.h"
#include "text/regex_matcher.h"

namespace zelvor {

std::string ParseUserId(std::string_view homePage) {
    thread_local RegexMatcher pattern(kUserIdPattern);
    return pattern.Match(homePage) > 0 ? pattern.Capture(0, 1) : std::string();
}

std::string HomePageUrl(std::string_view root, const MemberRecord& record) {
    // The link is kept as the page wrote it; a browser would resolve "&amp;" before asking.
    return std::string(root) + DecodeHtmlEntities(record.homeLink);
}

std::string UserJsonUrl(std::string_view root, std::string_view userName) {
    return std::string(root) + "/i/sys/user_json?un=" + PercentEncodeUtf8(userName) + "&ie=utf-8";
}

std::string ParseUserJson(std::string_view json) {
    nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("creator") || !parsed["creator"].is_object()) {
        return {};
    }
    const nlohmann::json& id = parsed["creator"]["id"];
    if (id.is_number_unsigned() || (id.is_number_integer() && id.get<long long>() > 0)) {
        return std::to_string(id.get<unsigned long long>());
    }
    if (id.is_string()) {
        std::string text = id.get<std::string>();
        return IsAsciiDigits(text) ? text : std::string();
    }
    return {};
}

UserIdLookup LookUpUserId(const ForumSite& site, const MemberRecord& record) {
    UserIdLookup lookup{GetFromSite(site, HomePageUrl(site.root, record)), {}};
    lookup.userId = ParseUserId(lookup.response.body);
    if (lookup.userId.empty() && !record.userName.empty() &&
        !IsRefusal(lookup.response, site.root)) {
        lookup.response = GetFromSite(site, UserJsonUrl(site.root, record.userName));
        lookup.userId = ParseUserJson(lookup.response.body);
    }
    return lookup;
}

}  // namespace zelvor
