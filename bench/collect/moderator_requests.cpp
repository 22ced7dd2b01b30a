// How many requests a forum's members and their IDs cost: read from the public list, each ID
// looked up (home page, and the user JSON where the home page is closed), against read from the
// moderators' list, which gives the IDs with it. Both against the fake forum's today mode on
// loopback, which answers as the service does. Prints "key value" lines: the members, the
// requests each way, and how many times fewer the moderators' list needs (goal: 20).
//
//   moderator_requests [--members N]      (default: 1000)

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "collect/collector.h"
#include "fake_forum.h"

namespace {

using namespace zelvor;
using fake_forum::FakeForum;

struct Requests {
    long long members = 0;
    long long requests = 0;
};

// The run's members and the requests the forum answered for it.
Requests Collect(int count, bool moderatorList) {
    const std::string ca = ZELVOR_TEST_CA_DIR;
    FakeForum forum({.forums = {{"千人吧", count}},
                     .today = true,
                     .tlsCert = ca + "/server.pem",
                     .tlsKey = ca + "/server-key.pem",
                     .moderatorOf = {"千人吧"}});
    forum.Start();
    CollectOptions options;
    options.site.root = forum.Url();
    options.site.caFile = ca + "/ca.pem";
    options.site.cookie = "BDUSS=bawu";
    options.pageLimit = std::nullopt;
    options.pauseMin = options.pauseMax = std::chrono::milliseconds(0);
    options.concurrency = 8;
    options.moderatorList = moderatorList;
    struct Listener : CollectorListener {
        void OnFinished(const RunResult& result) override { end = result; }
        RunResult end;
    } listener;
    Collector collector({"千人吧"}, options, listener);
    collector.Start();
    collector.Wait();
    if (listener.end.end != RunEnd::Finished) {
        std::cerr << "moderator_requests: " << RunEndMessage(listener.end) << '\n';
        std::exit(1);
    }
    const FakeForum::Counters& c = forum.counters();
    return {listener.end.forums[0].members,
            c.memberPages + c.moderatorPages + c.homePages + c.userJson};
}

}  // namespace

int main(int argc, char** argv) {
    int count = 1000;
    if (argc == 3 && std::string(argv[1]) == "--members") {
        count = std::atoi(argv[2]);
    } else if (argc != 1) {
        std::cerr << "usage: moderator_requests [--members N]\n";
        return 2;
    }
    const Requests open = Collect(count, false);
    const Requests moderator = Collect(count, true);
    std::printf("members %lld\npublic_list_requests %lld\nmoderator_list_requests %lld\n",
                moderator.members, open.requests, moderator.requests);
    std::printf("times_fewer %.1f\ntimes_fewer_goal 20\n",
                static_cast<double>(open.requests) / static_cast<double>(moderator.requests));
    return open.members == moderator.members ? 0 : 1;
}
