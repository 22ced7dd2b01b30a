#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define ZELVOR_THREAD_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZELVOR_THREAD_CHECKED 1
#endif
#endif
#ifdef ZELVOR_THREAD_CHECKED
#include <sanitizer/tsan_interface.h>
#endif

namespace zelvor {

// fn, to be run once on another thread by Qt's event queue. Qt's own locks are invisible to a
// thread checker, so the call says itself that everything its sender did comes before it:
// the last move (into Qt's call object) hands over, running or dropping it takes over.
template <class Fn>
class PostedCall {
  public:
    explicit PostedCall(Fn fn) : fn_(std::move(fn)) { HandOver(); }
    PostedCall(PostedCall&& other) noexcept : fn_(std::move(other.fn_)) { HandOver(); }
    PostedCall(const PostedCall&) = delete;
    PostedCall& operator=(const PostedCall&) = delete;
    PostedCall& operator=(PostedCall&&) = delete;
    ~PostedCall() { TakeOver(); }

    void operator()() {
        TakeOver();
        fn_();
        HandOver();  // to whichever thread lets go of the call last
    }

  private:
#ifdef ZELVOR_THREAD_CHECKED
    void HandOver() {
        __tsan_release(this);
    }
    void TakeOver() {
        __tsan_acquire(this);
    }
#else
    void HandOver() {}
    void TakeOver() {}
#endif

    Fn fn_;
};

// Runs fn later on owner's thread; dropped unrun if owner is destroyed first.
template <class Fn>
void PostToOwnerThread(const QObject* owner, Fn&& fn) {
    // Posting to owner does not change it; invokeMethod merely lacks a const overload.
    QMetaObject::invokeMethod(const_cast<QObject*>(owner),
                              PostedCall<std::decay_t<Fn>>(std::forward<Fn>(fn)),
                              Qt::QueuedConnection);
}

// Runs fn on owner's thread and returns its result. Called from that thread it runs at once;
// from any other thread the caller waits until owner's thread has run it. The owner's thread
// must therefore never wait for a thread that calls this, or both stop for good.
// If owner is destroyed before its thread gets to fn, the caller is released with a default
// result.
template <class Fn>
std::invoke_result_t<Fn> CallOnOwnerThread(const QObject* owner, Fn&& fn) {
    using Result = std::invoke_result_t<Fn>;
    if (QThread::currentThread() == owner->thread()) {
        return std::forward<Fn>(fn)();
    }
    // The hand-off is ours rather than Qt's blocking connection, so that a thread checker sees
    // the result passed under a lock. The caller is released when Qt lets go of the call,
    // whether it ran or was dropped with its receiver.
    struct Handoff {
        std::mutex mutex;
        std::condition_variable released;
        bool done = false;
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
    };
    struct Release {
        std::shared_ptr<Handoff> handoff;
        ~Release() {
            std::lock_guard lock(handoff->mutex);
            handoff->done = true;
            handoff->released.notify_all();
        }
    };
    auto handoff = std::make_shared<Handoff>();
    auto call = [fn = std::forward<Fn>(fn),
                 release = std::make_shared<Release>(handoff)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            fn();
        } else {
            Result value = fn();
            std::lock_guard lock(release->handoff->mutex);
            release->handoff->result = std::move(value);
        }
    };
    PostToOwnerThread(owner, std::move(call));
    std::unique_lock lock(handoff->mutex);
    handoff->released.wait(lock, [&] { return handoff->done; });
    if constexpr (!std::is_void_v<Result>) {
        return handoff->result ? std::move(*handoff->result) : Result{};
    }
}

}  // namespace zelvor
