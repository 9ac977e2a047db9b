/*
 * Runs normalizeLineEnds over a table of texts with mixed line ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "Kernel/KernelUtils.h"

TEST(KernelUtilsTest, LineEndsOfEverySystemBecomeOneLineFeed) {
    // Only a carriage return directly before a line feed merges with it, so "\n\r" gives two
    // breaks.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {{"", ""},
                 {"a\nb", "a\nb"},
                 {"a\r\nb\r\n", "a\nb\n"},
                 {"a\rb\r", "a\nb\n"},
                 {"a\r\r\nb", "a\n\nb"},
                 {"a\n\rb", "a\n\nb"},
                 {"\r", "\n"}};
    for (const auto& c : cases) EXPECT_EQ(normalizeLineEnds(c.text), c.expected) << c.text;
}
