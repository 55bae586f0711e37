#pragma once

#include "account/IClientServerAccessData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Brannor::Velk {

// One started browser sign-in.
struct OAuthSession {
    std::string state;
    std::string codeVerifier;
    std::string codeChallenge;
    std::string codeChallengeMethod;
    // The configuration the authorization URL was built with; the exchange uses it too.
    ClientServerAccessData configuration;
    std::int64_t createdAt = 0;
};

// The open sign-in sessions. A state is used once: its session goes when a redirect names it.
// Sessions older than an hour, and all but the ten newest, are dropped, so a replayed or stale
// redirect finds nothing and makes no token request.
class OAuthSessions {
public:
    static constexpr std::size_t kMaxSessions = 10;
    static constexpr std::int64_t kMaxAgeSeconds = 3600;

    void add(OAuthSession session, std::int64_t now);
    // Removes and returns the session of the state (exact comparison).
    std::optional<OAuthSession> take(const std::string& state, std::int64_t now);
    void remove(const std::string& state);
    std::size_t size() const { return sessions_.size(); }

private:
    void prune(std::int64_t now);

    std::vector<OAuthSession> sessions_;  // oldest first
};

}  // namespace Brannor::Velk
