/*
 * Passes log records to the registered product callbacks while letting a callback log or remove a
 * target without deadlock. The log method works on a copy of the target list and notes each call
 * under way in calling_, while a thread-local list notes the calls of the current thread. Removal
 * takes two steps: withdrawTarget stops new calls, then awaitCallsOf waits for those already
 * noted.
 */
#include "client/corlin/ForwardingSink.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace Brannor::Velk {

namespace {

// The targets whose callback this thread is inside, innermost last.
thread_local std::vector<IClientLogCallback*> callingOnThisThread;

template <typename List> void eraseOne(List& list, IClientLogCallback* target) {
    if (auto it = std::find(list.begin(), list.end(), target); it != list.end()) list.erase(it);
}

}  // namespace

std::int32_t productLogLevel(spdlog::level::level_enum level) {
    switch (level) {
    case spdlog::level::debug: return 0;
    case spdlog::level::warn: return 2;
    case spdlog::level::err: return 3;
    default: return 1;
    }
}

void ForwardingSink::log(const spdlog::details::log_msg& message) {
    std::vector<IClientLogCallback*> targets;
    {
        std::lock_guard lock(mutex_);
        if (targets_.empty()) return;
        targets = targets_;
    }
    // The payload is a view without a terminating NUL, and the callback takes a C string.
    const std::string text(message.payload.data(), message.payload.size());
    const std::int64_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(message.time.time_since_epoch()).count();
    const std::int32_t level = productLogLevel(message.level);
    // Taken while mutex_ is free, because the loop takes mutex_ with this lock held; the opposite
    // order could deadlock.
    std::lock_guard serialised(callMutex_);
    for (IClientLogCallback* target : targets) {
        {
            // The test and the entry in calling_ share one lock, so a withdrawal either prevents
            // the call or leaves an entry that awaitCallsOf can see.
            std::lock_guard lock(mutex_);
            // Removed by an earlier callback of this record, or by another thread meanwhile.
            if (std::find(targets_.begin(), targets_.end(), target) == targets_.end()) continue;
            calling_.push_back(target);
        }
        // Ends the call's entries however the callback leaves.
        struct CallEnd {
            ForwardingSink& sink;
            IClientLogCallback* target;
            ~CallEnd() {
                callingOnThisThread.pop_back();
                {
                    std::lock_guard lock(sink.mutex_);
                    eraseOne(sink.calling_, target);
                }
                sink.callEnded_.notify_all();
            }
        };
        try {
            // CallEnd does not exist yet, so a failed push_back must take the entry out of
            // calling_ by hand, or awaitCallsOf would wait for it for ever.
            callingOnThisThread.push_back(target);
        } catch (...) {
            std::lock_guard lock(mutex_);
            eraseOne(calling_, target);
            throw;
        }
        const CallEnd end{*this, target};
        (void)target->onLogMessage(seconds, message.source.filename, message.source.line, message.source.funcname,
                                   level, text.c_str());
    }
}

void ForwardingSink::addTarget(IClientLogCallback* target) {
    std::lock_guard lock(mutex_);
    if (std::find(targets_.begin(), targets_.end(), target) == targets_.end()) targets_.push_back(target);
}

void ForwardingSink::withdrawTarget(IClientLogCallback* target) {
    std::lock_guard lock(mutex_);
    eraseOne(targets_, target);
}

void ForwardingSink::awaitCallsOf(IClientLogCallback* target) {
    // A thread inside one callback of the target has own = 1 and waits only until calling_ holds
    // no more than that one entry; a thread outside has own = 0 and waits for them all.
    const auto own = std::count(callingOnThisThread.begin(), callingOnThisThread.end(), target);
    std::unique_lock lock(mutex_);
    callEnded_.wait(lock, [&] { return std::count(calling_.begin(), calling_.end(), target) <= own; });
}

std::size_t ForwardingSink::targetCount() const {
    std::lock_guard lock(mutex_);
    return targets_.size();
}

}  // namespace Brannor::Velk
