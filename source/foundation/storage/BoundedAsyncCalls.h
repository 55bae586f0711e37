#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>

namespace Brannor::Keychain {

// Runs GIO asynchronous steps one after the other on the calling thread, in a private main context
// pushed as the thread's default for the lifetime of this object, all within one deadline. When the
// deadline passes, the running step is cancelled; a step that does not even react to that is left
// behind (its callback cleans up after itself), so the caller never waits much past the deadline.
class BoundedAsyncCalls {
public:
    explicit BoundedAsyncCalls(std::chrono::milliseconds timeout);
    ~BoundedAsyncCalls();
    BoundedAsyncCalls(const BoundedAsyncCalls&) = delete;
    BoundedAsyncCalls& operator=(const BoundedAsyncCalls&) = delete;

    GCancellable* cancellable() const { return cancellable_; }

    // start begins the step with the given callback and user data. Returns the step's result (the
    // caller owns the reference and passes it to the step's finish function), or nullptr when the
    // deadline passed first.
    using Starter = std::function<void(GAsyncReadyCallback callback, gpointer userData)>;
    GAsyncResult* wait(const Starter& start);

    // Whether the deadline has passed; a step that then ends with an error ended because of it.
    bool timedOut() const { return timedOut_; }
    std::chrono::milliseconds timeout() const { return timeout_; }

private:
    struct Pending;
    static void onReady(GObject* source, GAsyncResult* result, gpointer userData);
    void runUntil(Pending& pending, std::chrono::steady_clock::time_point until);

    std::chrono::milliseconds timeout_;
    std::chrono::steady_clock::time_point deadline_;
    GMainContext* context_;
    GCancellable* cancellable_;
    bool timedOut_ = false;
};

}  // namespace Brannor::Keychain
