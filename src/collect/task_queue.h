#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "collect/member_record.h"

namespace zelvor {

// A request of the run: a page of a forum, or a member's ID.
struct Task {
    using Clock = std::chrono::steady_clock;

    bool lookup = false;
    int forum = 0;  // the run's index
    int page = 0;
    bool moderatorList = false;  // a page of the moderators' list, not the public one
    // As known of the page's forum when it was asked for: the pager's count, and the pages
    // before this one that must list members.
    bool countKnown = false;
    int membersBefore = 0;
    MemberRecord record;  // a lookup's member
    int pass = 1;
    Clock::time_point notBefore{};  // a later pass waits its rest out
};

// What the run's workers take their requests from and hand their outcomes to, and the run's
// stop. Pages go first while few lookups wait, since a page read brings the next lookups and
// pages; past that, lookups go first, so that IDs keep up with the list rather than a slow,
// polite run showing hundreds of members without one. A task for a later pass waits until its
// rest is over. All calls are safe from many threads.
template <class Outcome>
class TaskQueue {
  public:
    using Clock = Task::Clock;

    // Lookups go first once this many wait.
    explicit TaskQueue(size_t lookupsFirstAt) : lookupsFirstAt_(lookupsFirstAt) {}

    void Push(Task task) {
        bool rests = false;
        {
            std::lock_guard lock(mutex_);
            rests = task.notBefore > Clock::now();
            if (rests) {
                resting_.emplace(task.notBefore, std::move(task));
            } else {
                (task.lookup ? lookups_ : pages_).push_back(std::move(task));
            }
        }
        // A resting task must leave some idle worker timing it: the one woken for it might
        // take the next ready task instead, so every idle worker looks again.
        if (rests) {
            tasksReady_.notify_all();
        } else {
            tasksReady_.notify_one();
        }
    }

    // The next task due, waiting for one; nothing once stopped.
    std::optional<Task> Pop() {
        std::unique_lock lock(mutex_);
        while (!stopped_) {
            const Clock::time_point now = Clock::now();
            for (auto it = resting_.begin(); it != resting_.end() && it->first <= now;
                 it = resting_.erase(it)) {
                (it->second.lookup ? lookups_ : pages_).push_back(std::move(it->second));
            }
            const bool lookupsFirst = lookups_.size() >= lookupsFirstAt_;
            for (std::deque<Task>* queue :
                 {lookupsFirst ? &lookups_ : &pages_, lookupsFirst ? &pages_ : &lookups_}) {
                if (!queue->empty()) {
                    Task task = std::move(queue->front());
                    queue->pop_front();
                    ++out_;
                    return task;
                }
            }
            if (resting_.empty()) {
                tasksReady_.wait(lock);
            } else {
                // A copy: wait_until reads the time again after waking, when another worker
                // may have taken the task and freed its key.
                const Clock::time_point due = resting_.begin()->first;
                tasksReady_.wait_until(lock, due);
            }
        }
        return std::nullopt;
    }

    void Post(Outcome outcome) {
        {
            std::lock_guard lock(mutex_);
            outcomes_.push_back(std::move(outcome));
        }
        outcomesReady_.notify_one();
    }

    // A task's last outcome: the worker is done with it.
    void Finish(Outcome outcome) {
        {
            std::lock_guard lock(mutex_);
            --out_;
            outcomes_.push_back(std::move(outcome));
        }
        outcomesReady_.notify_one();
    }

    // When nothing is in hand or ready and only tasks resting for a later pass are left: when
    // the first of them is due. The run then waits for nothing else.
    std::optional<Clock::time_point> OnlyRestingUntil() const {
        std::lock_guard lock(mutex_);
        if (out_ > 0 || !pages_.empty() || !lookups_.empty() || !outcomes_.empty() ||
            resting_.empty()) {
            return std::nullopt;
        }
        return resting_.begin()->first;
    }

    // The next outcome, waiting for one; nothing once stopped.
    std::optional<Outcome> Receive() {
        std::unique_lock lock(mutex_);
        outcomesReady_.wait(lock, [this] { return stopped_ || !outcomes_.empty(); });
        if (stopped_) {
            return std::nullopt;
        }
        Outcome outcome = std::move(outcomes_.front());
        outcomes_.pop_front();
        return outcome;
    }

    // Waits unless stopped meanwhile; false once stopped.
    bool RestFor(Clock::duration duration) {
        if (duration <= Clock::duration::zero()) {
            return !stopped_;
        }
        std::unique_lock lock(mutex_);
        return !stopping_.wait_for(lock, duration, [this] { return stopped_.load(); });
    }

    // Wakes every waiter; nothing more is handed out.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        tasksReady_.notify_all();
        outcomesReady_.notify_all();
        stopping_.notify_all();
    }
    bool stopped() const { return stopped_; }
    // For the requests in flight: set when the queue stops.
    const std::atomic<bool>& stopFlag() const { return stopped_; }

  private:
    const size_t lookupsFirstAt_;
    std::atomic<bool> stopped_{false};
    mutable std::mutex mutex_;
    std::condition_variable tasksReady_;
    std::condition_variable outcomesReady_;
    std::condition_variable stopping_;
    std::deque<Task> pages_;
    std::deque<Task> lookups_;
    std::multimap<Clock::time_point, Task> resting_;
    std::deque<Outcome> outcomes_;
    int out_ = 0;  // tasks handed out whose last outcome has not come
};

}  // namespace zelvor
