#include "batch/Elapsed.h"

#include <cmath>
#include <cstdio>

namespace qinghe::batch {

namespace {

// A value counts as having reached a threshold when it is at most 1e-7 below it, so that
// float noise just under a unit boundary still moves on to the larger unit.
bool Reaches(double value, double threshold) {
    return value - threshold >= -1e-07;
}

// Two decimals, halves away from zero; the 1e-12 lifts values such as 1.005 (stored just below)
// onto the half they were meant to be.
double RoundTwoDecimals(double value) {
    if (value == 0) {
        return 0;
    }
    double scaled = std::fabs(value) * 100 + 1e-12;
    double whole = std::floor(scaled);
    if (scaled - whole >= 0.5) {
        whole += 1;
    }
    return std::copysign(whole / 100, value);
}

} // namespace

std::string FormatElapsed(std::int64_t milliseconds) {
    struct Step {
        double divisor; // from the previous unit into this one
        const char* unit;
    };
    static constexpr Step kSteps[] = {
        {1000, " 秒"}, {60, " 分"}, {60, " 时"}, {24, " 天"}, {30, " 月"}, {12, " 年"},
    };
    double value = static_cast<double>(milliseconds);
    const char* unit = " 毫秒";
    for (const Step& step : kSteps) {
        if (!Reaches(value, step.divisor)) {
            break;
        }
        value /= step.divisor;
        unit = step.unit;
    }
    char number[64];
    std::snprintf(number, sizeof number, "%.13g", RoundTwoDecimals(value));
    return std::string(number) + unit;
}

} // namespace qinghe::batch
