#pragma once

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace zelvor {

// Which pages of a forum to ask for and in what order their outcomes are handed on: pages are
// read ahead of the one to hand on, at most `width` of them, but handed on in page order.
// Until a page has told the page count, pages are asked for one at a time. A forum taken up
// again goes on from the first page an earlier run did not hand on.
template <class Outcome>
class PageWindow {
  public:
    PageWindow(int lastPage, int width, int firstPage = 1)
        : lastPage_(lastPage),
          width_(width < 1 ? 1 : width),
          nextToAsk_(firstPage),
          nextToHandOn_(firstPage) {}

    // The pages to ask for now, in order.
    std::vector<int> ToAsk(bool countKnown) {
        std::vector<int> pages;
        while (!ended_ && nextToAsk_ <= lastPage_ && nextToAsk_ - nextToHandOn_ < width_ &&
               (countKnown || nextToAsk_ == nextToHandOn_)) {
            pages.push_back(nextToAsk_++);
            ++pending_;
        }
        return pages;
    }

    // The forum has no pages past lastPage.
    void LimitTo(int lastPage) { lastPage_ = lastPage < lastPage_ ? lastPage : lastPage_; }

    // A page asked for has its outcome; pages read ahead past the forum's end are dropped.
    void Arrived(int page, Outcome outcome) {
        --pending_;
        if (!ended_) {
            ready_.emplace(page, std::move(outcome));
        }
    }

    // The outcome next in page order, once it has come.
    std::optional<std::pair<int, Outcome>> TakeNext() {
        auto it = ready_.find(nextToHandOn_);
        if (ended_ || it == ready_.end()) {
            return std::nullopt;
        }
        std::pair<int, Outcome> next{it->first, std::move(it->second)};
        ready_.erase(it);
        ++nextToHandOn_;
        return next;
    }

    // Nothing more is handed on: the forum ended before its last page.
    void End() {
        ended_ = true;
        ready_.clear();
    }

    int lastPage() const { return lastPage_; }

    // Every page asked for has come and none is left to ask for.
    bool Done() const { return pending_ == 0 && (ended_ || nextToHandOn_ > lastPage_); }
    int pending() const { return pending_; }

  private:
    int lastPage_;
    int width_;
    int nextToAsk_;
    int nextToHandOn_;
    int pending_ = 0;
    bool ended_ = false;
    std::map<int, Outcome> ready_;
};

}  // namespace zelvor
