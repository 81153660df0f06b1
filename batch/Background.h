// Work a run hands to threads of its own while it goes on with the next file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qinghe::batch {

// Runs the jobs it is given on up to `threads` threads, started when first needed; with one
// thread, in the order given. A job that cannot be handed over (no thread could be started, no
// memory to queue it) runs in Add, after those before it. Jobs must not throw; Add does not.
class Background {
public:
    // A thread that lingers looks for more work for a moment before it sleeps: where jobs come
    // one after another, waking it for each would cost more than the job.
    enum Idle { Sleep, Linger };
    explicit Background(std::size_t threads, Idle idle = Sleep) : most_(threads), idle_(idle) {}
    ~Background(); // after every job given has run
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    void Add(std::function<void()> job);
    // Returns once every job given so far has run.
    void Wait();

private:
    void Serve();

    const std::size_t most_;
    const Idle idle_;
    std::atomic<std::size_t> queued_ = 0; // jobs_.size(), read without the lock
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    std::size_t running_ = 0;
    std::atomic<bool> ending_ = false; // changed under the lock, read without it too
    std::vector<std::thread> threads_;
};

} // namespace qinghe::batch
