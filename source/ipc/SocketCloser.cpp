/*
 * Closes nanomsg sockets after a pause, on one worker thread shared by the whole process. A socket
 * handed over joins a queue with its due time; the worker, or a caller that needs the address
 * back, takes it off and closes it. The mutex guards the queue and the counter of closes in
 * progress, and is released during nn_close. The background switch is only stored here and does
 * not change what closeAfterPause does.
 */
#include "ipc/SocketCloser.h"

#include <nanomsg/nn.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Brannor::Velk {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> inBackground{false};

void closeHandle(int handle) {
    // A signal may interrupt the close before it is complete; it is then to be called again.
    while (nn_close(handle) < 0 && nn_errno() == EINTR) {
    }
}

// One thread that closes handed-over sockets in the order they came, each when its pause is over.
class Closer {
public:
    // The worker looks at stopping_ only once the queue is empty, so the join waits out the
    // remaining pauses and every queued socket is still closed.
    ~Closer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (worker_.joinable()) worker_.join();
    }

    void add(int handle, std::string address) {
        {
            std::lock_guard lock(mutex_);
            waiting_.push_back({Clock::now() + std::chrono::milliseconds(kClosePauseMs), handle, std::move(address)});
            // Started under the lock, so two callers handing over their first sockets at once
            // cannot start two workers.
            if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
        }
        changed_.notify_all();
    }

    std::size_t count() {
        std::lock_guard lock(mutex_);
        return waiting_.size() + closing_;
    }

    void closeAt(const std::string& address) {
        // Sockets handed over without an address are stored with an empty one. They must not match
        // here and wait for their normal turn.
        if (address.empty()) return;
        std::vector<int> handles;
        {
            std::lock_guard lock(mutex_);
            for (auto it = waiting_.begin(); it != waiting_.end();) {
                if (it->address == address) {
                    handles.push_back(it->handle);
                    it = waiting_.erase(it);
                } else {
                    ++it;
                }
            }
            // Counted under the same lock that takes them off the list, so count() and finish()
            // never see these sockets as gone while they are still open.
            closing_ += handles.size();
        }
        // Runs on the caller's thread, which gets the sockets closed without waiting for the
        // worker or the pause.
        for (int handle : handles) closeHandle(handle);
        finishClosing(handles.size());
    }

    void finish() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_.empty() && closing_ == 0; });
    }

private:
    struct Entry {
        Clock::time_point due;
        int handle;
        std::string address;
    };

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (waiting_.empty()) {
                if (stopping_) return;
                changed_.wait(lock);
                continue;
            }
            // Every entry waits the same pause, so the first one is always due first.
            if (Clock::now() < waiting_.front().due) {
                // The wait may end early, and closeAt may have removed the front entry meanwhile,
                // so the loop checks everything again.
                changed_.wait_until(lock, waiting_.front().due);
                continue;
            }
            const int handle = waiting_.front().handle;
            waiting_.pop_front();
            ++closing_;
            // nn_close may take a while. Holding the lock through it would block add, count and
            // closeAt.
            lock.unlock();
            closeHandle(handle);
            lock.lock();
            --closing_;
            changed_.notify_all();
        }
    }

    void finishClosing(std::size_t closed) {
        if (closed == 0) return;
        {
            std::lock_guard lock(mutex_);
            closing_ -= closed;
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Entry> waiting_;
    std::size_t closing_ = 0;  // taken off the list, nn_close still running
    bool stopping_ = false;
    std::thread worker_;  // started with the first socket handed over
};

Closer& closer() {
    static Closer instance;
    return instance;
}

}  // namespace

void closeSocketsInBackground() { inBackground.store(true); }
bool socketsCloseInBackground() { return inBackground.load(); }

void closeAfterPause(int handle, std::string nanomsgAddress) { closer().add(handle, std::move(nanomsgAddress)); }
std::size_t socketsWaitingForClose() { return closer().count(); }
void closeWaitingSocketsAt(const std::string& nanomsgAddress) { closer().closeAt(nanomsgAddress); }
void finishWaitingCloses() { closer().finish(); }

}  // namespace Brannor::Velk
