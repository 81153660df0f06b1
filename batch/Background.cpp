#include "batch/Background.h"

#include <system_error>
#include <utility>

namespace qinghe::batch {

namespace {
constexpr int kLingerRounds = 200;
}

Background::~Background() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void Background::Add(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    try {
        if (threads_.size() < most_ && jobs_.size() + running_ >= threads_.size()) {
            threads_.emplace_back([this] { Serve(); });
        }
    } catch (...) {
        // No thread to be had (a limit on threads or memory): the ones there are do it.
    }
    bool queued = false;
    if (!threads_.empty()) {
        try {
            jobs_.push_back(std::move(job));
            queued_ = jobs_.size();
            queued = true;
        } catch (...) {
            // No memory for the queue: done here, below.
        }
    }
    if (!queued) {
        // Here, once the ones before it have run, so that one thread's order holds.
        changed_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
        lock.unlock();
        job();
        return;
    }
    lock.unlock();
    changed_.notify_all();
}

void Background::Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

void Background::Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (idle_ == Linger && jobs_.empty() && !ending_) {
            lock.unlock();
            for (int k = 0; k < kLingerRounds && queued_ == 0 && !ending_; ++k) {
                std::this_thread::yield();
            }
            lock.lock();
        }
        changed_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
        if (jobs_.empty()) {
            return; // ending, and nothing left
        }
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        queued_ = jobs_.size();
        ++running_;
        lock.unlock();
        job();
        job = nullptr; // what it holds goes here, off the caller's thread
        lock.lock();
        --running_;
        changed_.notify_all();
    }
}

} // namespace qinghe::batch
