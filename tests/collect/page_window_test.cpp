/*
 * Tests PageWindow, which lets pages be asked for several at a time but hands them on strictly in
 * page order. ToAsk gives the page numbers to request, Arrived stores a page, TakeNext releases
 * the next one in order, LimitTo sets the last page and End stops new requests. Pages already
 * asked for still count as pending until they arrive.
 */
#include "collect/page_window.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvor {
namespace {

TEST(PageWindowTest, PagesAreReadAheadButHandedOnInOrder) {
    PageWindow<std::string> pages(10, 3);
    EXPECT_EQ(pages.ToAsk(false), std::vector<int>{1});  // one at a time until the count is known
    EXPECT_TRUE(pages.ToAsk(false).empty());
    pages.Arrived(1, "one");
    auto first = pages.TakeNext();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->first, 1);
    EXPECT_EQ(first->second, "one");

    pages.LimitTo(4);
    // Once page 1 is taken, a window of 3 within a limit of 4 asks for pages 2 to 4 together.
    EXPECT_EQ(pages.ToAsk(true), (std::vector<int>{2, 3, 4}));
    pages.Arrived(4, "four");
    pages.Arrived(3, "three");
    EXPECT_FALSE(pages.TakeNext());  // page 2 holds the others back
    pages.Arrived(2, "two");
    for (const char* expected : {"two", "three", "four"}) {
        auto next = pages.TakeNext();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->second, expected);
    }
    EXPECT_TRUE(pages.ToAsk(true).empty());  // none past the last page
    EXPECT_TRUE(pages.Done());
}

TEST(PageWindowTest, AnEndedForumDropsWhatIsStillToComeAndIsDoneWhenItHasCome) {
    PageWindow<int> pages(500, 4);
    pages.ToAsk(false);
    pages.Arrived(1, 1);
    pages.TakeNext();
    // Four pages are asked for at once, matching the second constructor argument.
    EXPECT_EQ(pages.ToAsk(true), (std::vector<int>{2, 3, 4, 5}));
    pages.Arrived(3, 3);
    pages.End();
    EXPECT_FALSE(pages.Done());  // pages 2, 4 and 5 are still on their way
    EXPECT_TRUE(pages.ToAsk(true).empty());
    for (int page : {2, 4, 5}) {
        pages.Arrived(page, page);
    }
    // After End, pages that arrive are not handed on; they only clear the pending count.
    EXPECT_FALSE(pages.TakeNext());
    EXPECT_TRUE(pages.Done());
    EXPECT_EQ(pages.pending(), 0);
}

}  // namespace
}  // namespace zelvor
