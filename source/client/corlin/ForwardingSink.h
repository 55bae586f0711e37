#pragma once

#include "velk/IClientLogCallback.h"

#include <spdlog/sinks/sink.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace Brannor::Velk {

// Hands every record to the products' log callbacks, in the order they were added. Targets are
// bare pointers: the product keeps its callback alive until it is removed. The calls are
// serialised across threads, as products expect, but the target list's lock is not held while one
// runs, and a thread may call again from inside a callback: a callback may log, release a client
// service or remove a target itself.
class ForwardingSink final : public spdlog::sinks::sink {
public:
    ForwardingSink() { set_level(spdlog::level::trace); }

    void log(const spdlog::details::log_msg& message) override;
    void flush() override {}
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

    void addTarget(IClientLogCallback* target);
    // No call of the target begins after this; calls under way go on.
    void withdrawTarget(IClientLogCallback* target);
    // Returns once the calls of the target on other threads have ended (those of this thread
    // cannot: the caller is inside them).
    void awaitCallsOf(IClientLogCallback* target);
    std::size_t targetCount() const;

private:
    mutable std::mutex mutex_;
    // One call of a product's callback at a time; the same thread may nest.
    std::recursive_mutex callMutex_;
    std::condition_variable callEnded_;
    std::vector<IClientLogCallback*> targets_;
    std::vector<IClientLogCallback*> calling_;  // one entry for each call under way
};

// The level a product receives: 0 debug, 1 info, 2 warning, 3 error; the others 1.
std::int32_t productLogLevel(spdlog::level::level_enum level);

}  // namespace Brannor::Velk
