#pragma once

#include <functional>
#include <utility>

namespace BrannorRuntime {

// The part of the sign-in controller that the content service waits on: requests are held back
// while a token refresh runs, and an unusable access token asks for a forced refresh.
class ITokenRefresher {
public:
    virtual ~ITokenRefresher() = default;
    // True when no refresh is pending after the call; never blocks.
    virtual bool isAsyncTokenRefreshDone() = 0;
    // Starts a background refresh when none is pending and one is due or forced.
    virtual void refreshTokensAsync(bool force) = 0;
};

// An ITokenRefresher made of two callables, for a controller that is created after the content
// service (the callables may look it up on each call).
class CallbackTokenRefresher final : public ITokenRefresher {
public:
    CallbackTokenRefresher(std::function<bool()> isDone, std::function<void(bool)> refresh)
        : isDone_(std::move(isDone)), refresh_(std::move(refresh)) {}

    bool isAsyncTokenRefreshDone() override { return !isDone_ || isDone_(); }
    void refreshTokensAsync(bool force) override {
        if (refresh_) refresh_(force);
    }

private:
    std::function<bool()> isDone_;
    std::function<void(bool)> refresh_;
};

}  // namespace BrannorRuntime
