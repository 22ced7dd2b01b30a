// Who asks the fake forum: each client address's own rate limit, and the connections it sees.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "fake_forum.h"
#include "forum_client.h"
#include "forum_pages.h"

namespace zelvor::fake_forum {
namespace {

const std::string kLimited = "429 Retry-After: 1";

// libcurl, not httplib, because it can bind to any loopback address; like a collector's client
// it keeps its connections alive from one request to the next.
class AddressClient {
  public:
    explicit AddressClient(const std::string& address) : curl_(curl_easy_init()) {
        curl_easy_setopt(curl_, CURLOPT_INTERFACE, ("host!" + address).c_str());
        curl_easy_setopt(curl_, CURLOPT_CAINFO, CaFile("ca.pem").c_str());
        curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 10L);
        curl_easy_setopt(
            curl_, CURLOPT_WRITEFUNCTION,
            +[](char*, size_t size, size_t count, void*) { return size * count; });
    }
    ~AddressClient() { curl_easy_cleanup(curl_); }
    AddressClient(const AddressClient&) = delete;
    AddressClient& operator=(const AddressClient&) = delete;

    // The status, and the Retry-After header when there is one: "200", kLimited.
    std::string Get(const std::string& url) {
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        if (CURLcode code = curl_easy_perform(curl_); code != CURLE_OK) {
            ADD_FAILURE() << url << ": " << curl_easy_strerror(code);
            return "";
        }
        long status = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        std::string answer = std::to_string(status);
        curl_header* retryAfter = nullptr;
        if (curl_easy_header(curl_, "Retry-After", 0, CURLH_HEADER, -1, &retryAfter) == CURLHE_OK) {
            answer += std::string(" Retry-After: ") + retryAfter->value;
        }
        return answer;
    }

    std::vector<std::string> GetAll(const std::vector<std::string>& urls) {
        std::vector<std::string> answers;
        for (const std::string& url : urls) {
            answers.push_back(Get(url));
        }
        return answers;
    }

  private:
    CURL* curl_;
};

TEST(FakeForumAddressTest, EachAddressSpendsItsOwnBucketOnPagesAndHomePages) {
    // A token comes back every half second of a clock the test moves.
    std::atomic<std::chrono::steady_clock::time_point> now{std::chrono::steady_clock::now()};
    auto server = StartForum(
        {.ratePerAddress = 2, .burstPerAddress = 3, .bucketClock = [&now] { return now.load(); }});
    const std::string page = server->Url() + MemberPageTarget("甲", "1");
    const std::string home = server->Url() + HomeLink(MakeMembers("甲", 1, kSeed)[0]);
    const std::string notice = server->Url() + "/Soft_Notice.txt";
    AddressClient other("127.0.0.2");
    EXPECT_EQ(other.GetAll({page, page, page, page}),
              (std::vector<std::string>{"200", "200", "200", kLimited}));
    AddressClient first("127.0.0.1");
    EXPECT_EQ(first.GetAll({page, home, notice, page, home, page}),
              (std::vector<std::string>{"200", "200", "200", "200", kLimited, kLimited}));
    now = now.load() + std::chrono::milliseconds(600);
    EXPECT_EQ(first.GetAll({home, page}), (std::vector<std::string>{"200", kLimited}));

    EXPECT_EQ(server->counters().addressLimited.load(), 4);
    EXPECT_EQ(server->RequestsByAddress(),
              (std::map<std::string, int>{{"127.0.0.1", 7}, {"127.0.0.2", 4}}));
    // Limited requests are still requests for their page.
    EXPECT_EQ(server->PageRequests("甲", 1), 8);
}

TEST(FakeForumAddressTest, CountsAKeptAliveConnectionOnceOnEitherPort) {
    auto server = StartForum(Today({}));
    const std::string userJson = server->PlainUrl() + "/i/sys/user_json?un=nobody";
    {
        AddressClient client("127.0.0.1");
        // Each request is sent over to HTTPS: one plain connection and one secure one.
        EXPECT_EQ(client.GetAll({userJson, userJson, userJson}),
                  (std::vector<std::string>{"200", "200", "200"}));
    }
    EXPECT_EQ(server->counters().redirected.load(), 3);
    EXPECT_EQ(server->Connections(), 2);
    // httplib's one-off clients close their connection after each request.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(Get(*server, "/Soft_Notice.txt"));
    }
    EXPECT_EQ(server->Connections(), 4);
    EXPECT_EQ(server->RequestsByAddress(), (std::map<std::string, int>{{"127.0.0.1", 3}}));
}

}  // namespace
}  // namespace zelvor::fake_forum
