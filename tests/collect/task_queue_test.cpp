#include "collect/task_queue.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace zelvor {
namespace {

using namespace std::chrono_literals;
using Clock = Task::Clock;

// How long a woken waiter may take to return: generous, as the tests run under sanitizers on a
// loaded machine. A waiter that is not woken never returns.
constexpr auto kWake = 2s;

Task Page(int page, Clock::time_point notBefore = {}) {
    return {.page = page, .notBefore = notBefore};
}

Task Lookup(long long number) {
    return {.lookup = true, .record = {.number = number}};
}

std::string Name(const std::optional<Task>& task) {
    if (!task) {
        return "nothing";
    }
    return task->lookup ? "lookup " + std::to_string(task->record.number)
                        : "page " + std::to_string(task->page);
}

std::vector<std::string> PopTimes(TaskQueue<int>& queue, int times) {
    std::vector<std::string> names;
    for (int i = 0; i < times; ++i) {
        names.push_back(Name(queue.Pop()));
    }
    return names;
}

// Lets the thread behind the future get to its wait; the tests hold without it, they only
// check less.
void LetItWait() {
    std::this_thread::sleep_for(100ms);
}

template <class T>
bool Returned(std::future<T>& result) {
    return result.wait_for(kWake) == std::future_status::ready;
}

TEST(TaskQueueTest, PagesGoFirstUntilEnoughLookupsWait) {
    TaskQueue<int> queue(3);
    for (Task task : {Lookup(1), Page(1), Lookup(2), Page(2)}) {
        queue.Push(task);
    }
    EXPECT_EQ(PopTimes(queue, 4),
              (std::vector<std::string>{"page 1", "page 2", "lookup 1", "lookup 2"}));

    for (Task task : {Page(3), Lookup(3), Lookup(4), Lookup(5)}) {
        queue.Push(task);
    }
    // Three lookups wait: one goes; with two left the page goes before them.
    EXPECT_EQ(PopTimes(queue, 4),
              (std::vector<std::string>{"lookup 3", "page 3", "lookup 4", "lookup 5"}));
}

TEST(TaskQueueTest, ATaskWaitsOutItsRest) {
    TaskQueue<int> queue(1);
    const Clock::time_point due = Clock::now() + 300ms;
    queue.Push(Page(1, due));
    queue.Push(Page(2));
    EXPECT_EQ(Name(queue.Pop()), "page 2");
    const std::optional<Task> rested = queue.Pop();
    EXPECT_GE(Clock::now(), due);
    EXPECT_EQ(Name(rested), "page 1");
}

// A worker waits for nothing, or for a task due much later; a task pushed meanwhile with a
// shorter rest must wake it when due, not when the later one is.
// The run waits for a later pass only when nothing else is in hand, ready or yet to be taken
// in.
TEST(TaskQueueTest, OnlyRestingTasksLeftIsToldWithTheFirstDue) {
    TaskQueue<int> queue(4);
    const Clock::time_point later = Clock::now() + 1h;
    queue.Push(Page(2, later + 1s));
    queue.Push(Page(1));
    EXPECT_EQ(queue.OnlyRestingUntil(), std::nullopt);  // page 1 is ready
    ASSERT_EQ(Name(queue.Pop()), "page 1");
    EXPECT_EQ(queue.OnlyRestingUntil(), std::nullopt);  // and in hand
    queue.Post(7);                                       // a warning, not its end
    queue.Finish(8);
    EXPECT_EQ(queue.OnlyRestingUntil(), std::nullopt);  // its outcomes wait to be taken in
    queue.Receive();
    queue.Receive();
    queue.Push(Page(3, later));
    EXPECT_EQ(queue.OnlyRestingUntil(), later);
}

TEST(TaskQueueTest, AWaitingWorkerWakesWhenATaskPushedMeanwhileIsDue) {
    for (bool laterTask : {false, true}) {
        SCOPED_TRACE(laterTask ? "waiting for a later task" : "waiting for none");
        TaskQueue<int> queue(1);
        if (laterTask) {
            queue.Push(Page(9, Clock::now() + 1h));
        }
        auto popped = std::async(std::launch::async, [&queue] { return queue.Pop(); });
        LetItWait();
        const Clock::time_point due = Clock::now() + 200ms;
        queue.Push(Page(1, due));
        EXPECT_TRUE(Returned(popped));
        queue.Stop();  // frees a worker that was never woken
        EXPECT_EQ(Name(popped.get()), "page 1");
        EXPECT_GE(Clock::now(), due);
    }
}

TEST(TaskQueueTest, StopWakesEveryWaiterAndHandsOutNothingMore) {
    TaskQueue<int> queue(1);
    auto firstPop = std::async(std::launch::async, [&queue] { return queue.Pop(); });
    auto secondPop = std::async(std::launch::async, [&queue] { return queue.Pop(); });
    LetItWait();
    // Wakes one of the workers to wait for it; the other goes on waiting for any task.
    queue.Push(Page(9, Clock::now() + 1h));
    auto received = std::async(std::launch::async, [&queue] { return queue.Receive(); });
    auto rested = std::async(std::launch::async, [&queue] { return queue.RestFor(1min); });
    LetItWait();
    queue.Stop();
    const bool returned =
        Returned(firstPop) && Returned(secondPop) && Returned(received) && Returned(rested);
    // Frees the waiters a faulty stop left, so that the test fails rather than hangs; once
    // stopped, the queue hands none of it out.
    queue.Push(Page(1));
    queue.Push(Page(2));
    queue.Post(1);
    EXPECT_TRUE(returned);
    EXPECT_EQ(firstPop.get(), std::nullopt);
    EXPECT_EQ(secondPop.get(), std::nullopt);
    EXPECT_EQ(received.get(), std::nullopt);
    EXPECT_FALSE(rested.get());

    EXPECT_EQ(queue.Pop(), std::nullopt);
    EXPECT_EQ(queue.Receive(), std::nullopt);
    EXPECT_FALSE(queue.RestFor(1h));
    EXPECT_FALSE(queue.RestFor(0s));
    EXPECT_TRUE(queue.stopFlag());
}

TEST(TaskQueueTest, OutcomesAreReceivedInTheOrderPosted) {
    TaskQueue<int> queue(1);
    auto received = std::async(std::launch::async, [&queue] {
        std::vector<int> outcomes;
        while (outcomes.size() < 3) {
            outcomes.push_back(queue.Receive().value_or(-1));
        }
        return outcomes;
    });
    LetItWait();
    for (int outcome : {1, 2, 3}) {
        queue.Post(outcome);
    }
    EXPECT_TRUE(Returned(received));
    queue.Stop();
    EXPECT_EQ(received.get(), (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace zelvor
