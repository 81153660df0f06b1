#include "batch/Background.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

namespace qinghe::batch {
namespace {

// One thread runs the jobs in the order given, whether it sleeps or lingers when it has none:
// jobs handed over in a burst, and jobs that come after it has gone idle.
TEST(BackgroundTest, OneThreadRunsEveryJobInOrderWhetherItSleepsOrLingers) {
    for (const Background::Idle idle : {Background::Sleep, Background::Linger}) {
        std::vector<int> done;
        std::vector<int> expected(300);
        std::iota(expected.begin(), expected.end(), 0);
        {
            Background background(1, idle);
            for (int k = 0; k < 200; ++k) {
                background.Add([&done, k] { done.push_back(k); });
            }
            background.Wait();
            EXPECT_EQ(done.size(), 200u);
            for (int k = 200; k < 300; ++k) {
                if (k % 10 == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2)); // it goes idle
                }
                background.Add([&done, k] { done.push_back(k); });
            }
        } // the destructor runs what is left
        EXPECT_EQ(done, expected) << (idle == Background::Linger ? "lingering" : "sleeping");
    }
}

} // namespace
} // namespace qinghe::batch
