#include "ui/thread_call.h"

#include "qt_test_support.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

namespace zelvor {
namespace {

using namespace std::chrono_literals;

TEST(ThreadCallTest, AWorkerGetsTheResultComputedOnTheOwnersThread) {
    QObject owner;
    std::future<std::thread::id> ranOn = std::async(std::launch::async, [&] {
        return CallOnOwnerThread(&owner, [] { return std::this_thread::get_id(); });
    });
    ASSERT_TRUE(
        testing::PumpUntil([&] { return ranOn.wait_for(0ms) == std::future_status::ready; }));
    EXPECT_EQ(ranOn.get(), std::this_thread::get_id());
}

// A call Qt drops unrun, as it does for a receiver destroyed first, must not leave its caller
// waiting for good.
TEST(ThreadCallTest, ACallDroppedUnrunReleasesItsCallerWithADefaultResult) {
    QObject owner;
    std::atomic<bool> ran = false;
    std::future<std::string> result = std::async(std::launch::async, [&] {
        return CallOnOwnerThread(&owner, [&] {
            ran = true;
            return std::string("ran");
        });
    });
    // Dropped again until the worker is released: the call may not be posted yet.
    while (result.wait_for(1ms) != std::future_status::ready) {
        QCoreApplication::removePostedEvents(&owner, QEvent::MetaCall);
    }
    EXPECT_EQ(result.get(), "");
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace zelvor
