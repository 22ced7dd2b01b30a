/*
 * Table test for DecodeHtmlEntities: named and numeric references decode, while malformed or
 * unknown ones are left exactly as written.
 */
#include "text/html_entities.h"

#include <gtest/gtest.h>

namespace zelvor {
namespace {

TEST(DecodeHtmlEntitiesTest, Table) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Decoding is one pass, so &amp;amp; yields &amp;. A bare or unterminated & stays. Zero,
    // surrogates and values past U+10FFFF become U+FFFD. More than eight digits are left
    // undecoded.
    const Case cases[] = {
        {"a&amp;b", "a&b"},
        {"&lt;tag&gt; &quot;q&quot; it&#39;s &apos;", "<tag> \"q\" it's '"},
        {"&#20013;&#x6587;&#X1F600;", "中文😀"},
        {"&amp;amp;", "&amp;"},
        {"AT&T & co", "AT&T & co"},
        {"&unknown; &#; &#xZZ; &#12", "&unknown; &#; &#xZZ; &#12"},
        {"&#0;&#xD800;&#x110000;", "\uFFFD\uFFFD\uFFFD"},
        {"end&", "end&"},
        // Eight digits at most: a reference's ";" is never further off.
        {"&#x0001F600;&#00020013;", "😀中"},
        {"&#x00001F600; &#000020013;", "&#x00001F600; &#000020013;"},
        {"&&&&;", "&&&&;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeHtmlEntities(c.in), c.out) << c.in;
    }
}

}  // namespace
}  // namespace zelvor
