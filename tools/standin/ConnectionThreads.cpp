/*
 * Runs queued work on threads started on demand, up to maxThreads_, and lets further work wait. A
 * thread that is done takes the next waiting item; when there is none it leaves its id, because a
 * thread cannot join itself, and a later enqueue or shutdown joins it. One mutex guards the queue,
 * the thread lists and the count.
 */
#include "ConnectionThreads.h"

#include <algorithm>

namespace Brannor::Velk::Standin {

void ConnectionThreads::enqueue(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    joinFinished();
    if (running_ >= maxThreads_) {
        waiting_.push_back(std::move(work));
        return;
    }
    ++running_;
    try {
        threads_.emplace_back([this, work = std::move(work)]() mutable { run(std::move(work)); });
    } catch (...) {
        --running_;
        waiting_.push_back(std::move(work));
    }
}

void ConnectionThreads::run(std::function<void()> work) {
    for (;;) {
        try {
            // An exception leaving the thread function would terminate the process, so it is
            // dropped and the thread goes on to the next item.
            work();
        } catch (...) {
        }
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) {
            // Count and id change under one lock, so a shutdown that sees 0 also finds this id.
            --running_;
            finished_.push_back(std::this_thread::get_id());
            idle_.notify_all();
            return;
        }
        work = std::move(waiting_.front());
        waiting_.pop_front();
    }
}

// Called with the mutex held.
void ConnectionThreads::joinFinished() {
    for (const auto id : finished_) {
        const auto it = std::find_if(threads_.begin(), threads_.end(), [id](const std::thread& t) { return t.get_id() == id; });
        if (it == threads_.end()) continue;
        it->join();  // the thread has left run() or is about to
        threads_.erase(it);
    }
    finished_.clear();
}

void ConnectionThreads::shutdown() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
    joinFinished();
    std::list<std::thread> rest = std::move(threads_);
    lock.unlock();
    for (auto& thread : rest) {
        if (thread.joinable()) thread.join();
    }
}

}  // namespace Brannor::Velk::Standin
