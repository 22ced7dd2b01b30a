#pragma once

#include "collect/collector.h"

#include <QObject>

#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace zelvor {

// Where a run meets the window: the run's calls, kept in order on the run's threads and taken
// in on the window's thread. The run never waits for the window, and the window never waits
// for the run.
class RunEvents : public QObject, public CollectorListener {
    Q_OBJECT

  public:
    struct StateChange {
        int forum;
        ForumState state;
    };
    struct UserIdFound {
        long long number;
        std::string userId;
    };
    struct Warning {
        std::string message;
    };
    using Event = std::variant<StateChange, std::vector<MemberRecord>, UserIdFound, CollectProgress,
                               Warning, RunResult>;

    // deliver runs on this object's thread once events are waiting; it takes them with Take().
    explicit RunEvents(std::function<void()> deliver) : deliver_(std::move(deliver)) {}

    void OnForumState(int forum, ForumState state) override { Post(StateChange{forum, state}); }
    void OnRecords(const std::vector<MemberRecord>& records) override { Post(records); }
    void OnUserId(long long number, const std::string& userId) override {
        Post(UserIdFound{number, userId});
    }
    void OnProgress(const CollectProgress& progress) override { Post(progress); }
    void OnWarning(const std::string& message) override { Post(Warning{message}); }
    void OnFinished(const RunResult& result) override { Post(result); }

    // Everything posted since the last call, in order.
    std::vector<Event> Take();

  private:
    void Post(Event event);

    std::function<void()> deliver_;
    std::mutex mutex_;
    std::vector<Event> events_;
};

}  // namespace zelvor
