#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace Brannor::Velk::Standin {

// The HTTP library's task queue with a thread per connection (up to a bound; beyond it connections
// wait for a thread), so that requests held up by scripted delays never starve the others.
class ConnectionThreads final : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(std::size_t maxThreads) : maxThreads_(maxThreads) {}
    ~ConnectionThreads() override { shutdown(); }

    void enqueue(std::function<void()> work) override;
    void shutdown() override;

private:
    void run(std::function<void()> work);
    void joinFinished();

    std::size_t maxThreads_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> waiting_;
    std::list<std::thread> threads_;
    std::vector<std::thread::id> finished_;
    std::size_t running_ = 0;
};

}  // namespace Brannor::Velk::Standin
