#pragma once

// What the fake forum's tests share: a client for either service's scheme.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "collect/user_id.h"
#include "fake_forum.h"
#include "text/gbk.h"
#include "text/regex_matcher.h"

namespace zelvor::fake_forum {

constexpr uint32_t kSeed = 7;

inline std::string CaFile(std::string_view name) {
    return std::string(ZELVOR_TEST_CA_DIR) + "/" + std::string(name);
}

// Today's service, serving the test CA's certificate.
inline FakeForumConfig Today(FakeForumConfig config) {
    config.today = true;
    config.tlsCert = CaFile("server.pem");
    config.tlsKey = CaFile("server-key.pem");
    return config;
}

inline std::unique_ptr<FakeForum> StartForum(FakeForumConfig config) {
    config.seed = kSeed;
    auto server = std::make_unique<FakeForum>(std::move(config));
    server->Start();
    return server;
}

inline std::string MemberPageTarget(std::string_view forum, std::optional<std::string> pn) {
    return "/bawu2/platform/listMemberInfo?word=" + PercentEncodeGbk(forum) +
           (pn ? "&pn=" + *pn : "");
}

// Plain HTTP, or HTTPS trusting the test CA; params go out percent-encoded UTF-8.
inline httplib::Result Get(const FakeForum& server, const std::string& target,
                           const httplib::Params& params = {},
                           const httplib::Headers& headers = {}) {
    httplib::Client client(server.Url());
    client.set_ca_cert_path(CaFile("ca.pem"));
    client.set_read_timeout(std::chrono::seconds(10));
    return client.Get(target, params, headers);
}

// The body of an answer; no answer fails the test and reads as "".
inline std::string BodyOf(const httplib::Result& result) {
    if (!result) {
        ADD_FAILURE() << "no answer: " << httplib::to_string(result.error());
        return "";
    }
    return result->body;
}

inline std::string UserIdIn(const std::string& text) {
    RegexMatcher id(kUserIdPattern);
    return id.Match(text) > 0 ? id.Capture(0, 1) : "";
}

}  // namespace zelvor::fake_forum
