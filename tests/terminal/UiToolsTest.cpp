#include "terminal/UiTools.h"

#include <gtest/gtest.h>

TEST(UiTools, UrlForOpeningAddsTheSchemeOnlyWhenMissing)
{
    EXPECT_EQ(UrlForOpening(""), "");
    EXPECT_EQ(UrlForOpening("example.com/fund"), "http://example.com/fund");
    EXPECT_EQ(UrlForOpening("https://example.com"), "https://example.com");
    EXPECT_EQ(UrlForOpening("HTTP://example.com"), "HTTP://example.com");
}
