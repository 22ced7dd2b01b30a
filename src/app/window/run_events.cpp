#include "app/window/run_events.h"

#include "ui/thread_call.h"

#include <utility>

namespace zelvor {

std::vector<RunEvents::Event> RunEvents::Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
}

void RunEvents::Post(Event event) {
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        first = events_.empty();
        events_.push_back(std::move(event));
    }
    // One delivery takes in everything posted until it runs, so a busy window gets few, large
    // batches. Posted to this object, it dies with it.
    if (first) {
        PostToOwnerThread(this, [this] { deliver_(); });
    }
}

}  // namespace zelvor
