#include "batch/Elapsed.h"

#include <gtest/gtest.h>

namespace qinghe::batch {
namespace {

struct ElapsedCase {
    long long milliseconds;
    const char* text;
};

// Unit boundaries, the 1e-7 tolerance below a threshold, and rounding of halves.
const ElapsedCase kElapsedCases[] = {
    {0, "0 毫秒"},           {999, "999 毫秒"},    {1000, "1 秒"},
    {1005, "1.01 秒"},       {1234, "1.23 秒"},    {1500, "1.5 秒"},
    {59994, "59.99 秒"},     {59995, "60 秒"},     {60000, "1 分"},
    {90000, "1.5 分"},       {3599999, "60 分"},   {3600000, "1 时"},
    {86399999, "24 时"},     {86400000, "1 天"},   {2591999991, "30 天"},
    {2591999992, "1 月"},    {2592000000, "1 月"}, {31104000000, "1 年"},
    {46656000000, "1.5 年"}, {-5, "-5 毫秒"},      {-123456, "-123456 毫秒"},
};

TEST(FormatElapsedTest, PicksUnitAndRounds) {
    for (const auto& c : kElapsedCases) {
        SCOPED_TRACE(c.milliseconds);
        EXPECT_EQ(FormatElapsed(c.milliseconds), c.text);
    }
}

} // namespace
} // namespace qinghe::batch
