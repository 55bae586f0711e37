/*
 * Turns callback-style GLib operations into blocking calls that share one deadline. wait() starts
 * a step and iterates a private main context until onReady stores the result or time runs out.
 * After a timeout the shared cancellable is cancelled and later calls return null at once. The
 * context is the thread's default from constructor to destructor, so both must run on the same
 * thread.
 */
#include "BoundedAsyncCalls.h"

namespace Brannor::Keychain {

namespace {

// How long a cancelled step may take to report its cancellation.
constexpr std::chrono::milliseconds cancellationGrace{250};

gboolean onTimer(gpointer fired) {
    *static_cast<bool*>(fired) = true;
    return G_SOURCE_REMOVE;
}

}  // namespace

// Lives on the heap because a callback may come after wait() has given up. Then abandoned is set
// and onReady deletes the object; otherwise wait() does.
struct BoundedAsyncCalls::Pending {
    GAsyncResult* result = nullptr;
    bool abandoned = false;
};

BoundedAsyncCalls::BoundedAsyncCalls(std::chrono::milliseconds timeout)
    : timeout_(timeout),
      deadline_(std::chrono::steady_clock::now() + timeout),
      context_(g_main_context_new()),
      cancellable_(g_cancellable_new()) {
    g_main_context_push_thread_default(context_);
}

BoundedAsyncCalls::~BoundedAsyncCalls() {
    // Finish what the steps left queued (their clean-up runs as callbacks of this context).
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_object_unref(cancellable_);
    g_main_context_unref(context_);
}

void BoundedAsyncCalls::onReady(GObject*, GAsyncResult* result, gpointer userData) {
    auto* pending = static_cast<Pending*>(userData);
    if (pending->abandoned) {
        delete pending;
        return;
    }
    // The extra reference keeps the result alive after the callback and passes to the caller of
    // wait().
    pending->result = G_ASYNC_RESULT(g_object_ref(result));
}

void BoundedAsyncCalls::runUntil(Pending& pending, std::chrono::steady_clock::time_point until) {
    // Rounds up, so that 0.4 ms left becomes 1 ms instead of counting as expired.
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (pending.result) return;
    if (remaining.count() <= 0) {
        // Out of time: only take what is ready already.
        while (!pending.result && g_main_context_iteration(context_, FALSE)) {
        }
        return;
    }
    bool fired = false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(remaining.count()));
    g_source_set_callback(timer, onTimer, &fired, nullptr);
    g_source_attach(timer, context_);
    while (!pending.result && !fired) g_main_context_iteration(context_, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
}

GAsyncResult* BoundedAsyncCalls::wait(const Starter& start) {
    if (timedOut_ || std::chrono::steady_clock::now() >= deadline_) {
        timedOut_ = true;
        return nullptr;
    }
    auto* pending = new Pending;
    start(&BoundedAsyncCalls::onReady, pending);
    runUntil(*pending, deadline_);
    if (!pending->result) {
        timedOut_ = true;
        g_cancellable_cancel(cancellable_);
        // A step that finishes within the grace period still has its result returned, though
        // timedOut_ stays set.
        runUntil(*pending, std::chrono::steady_clock::now() + cancellationGrace);
    }
    if (!pending->result) {
        pending->abandoned = true;
        return nullptr;
    }
    GAsyncResult* result = pending->result;
    delete pending;
    return result;
}

}  // namespace Brannor::Keychain
