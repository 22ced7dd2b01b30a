#include "collect/user_id.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "text/ascii.h"
#include "text/gbk.h"
#include "text/html_entities.h"
#include "text/regex_matcher.h"

namespace zelvor {

namespace {

// The first capture of kUserIdPattern, "" when there is none; nullopt when the pattern gave up
// before the page's end, which leaves open whether the link is there.
std::optional<std::string> FindUserId(std::string_view homePage) {
    thread_local RegexMatcher pattern(kUserIdPattern);
    const bool found = pattern.Match(homePage) > 0;
    if (!pattern.Error().empty()) {
        return std::nullopt;
    }
    return found ? pattern.Capture(0, 1) : std::string();
}

}  // namespace

std::string ParseUserId(std::string_view homePage) {
    return FindUserId(homePage).value_or(std::string());
}

std::string HomePageUrl(std::string_view root, const MemberRecord& record) {
    // The link is kept as the page wrote it; a browser would resolve "&amp;" before asking.
    return std::string(root) + DecodeHtmlEntities(record.homeLink);
}

std::string UserJsonUrl(std::string_view root, std::string_view userName) {
    return std::string(root) + "/i/sys/user_json?un=" + PercentEncodeUtf8(userName) + "&ie=utf-8";
}

IdAnswer ReadHomePage(std::string_view page) {
    std::optional<std::string> id = FindUserId(page);
    if (!id) {
        return {};
    }
    if (!id->empty()) {
        return {IdFinding::Found, std::move(*id)};
    }
    // A page cut short might have held the link further on: only a whole one says there is none.
    const std::string tail =
        ToLowerAscii(page.substr(page.size() - std::min<size_t>(page.size(), 1024)));
    return {tail.find("</html>") != std::string::npos ? IdFinding::None : IdFinding::Unreadable,
            {}};
}

IdAnswer ReadUserJson(std::string_view json) {
    if (Trim(json).empty()) {
        return {IdFinding::None, {}};
    }
    nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("creator")) {
        return {};
    }
    const nlohmann::json& creator = parsed["creator"];
    if (!creator.is_object() || !creator.contains("id")) {
        return {IdFinding::None, {}};
    }
    const nlohmann::json& id = creator["id"];
    if (id.is_number_unsigned() || (id.is_number_integer() && id.get<long long>() > 0)) {
        return {IdFinding::Found, std::to_string(id.get<unsigned long long>())};
    }
    if (id.is_string() && IsAsciiDigits(id.get<std::string>())) {
        return {IdFinding::Found, id.get<std::string>()};
    }
    return {};
}

}  // namespace zelvor
