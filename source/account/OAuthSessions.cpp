/*
 * Sign-in sessions sit in a vector in order of arrival, and both adding and taking clear out stale
 * ones first or last, using the time the caller passes in.
 */
#include "account/OAuthSessions.h"

#include <algorithm>

namespace Brannor::Velk {

void OAuthSessions::prune(std::int64_t now) {
    // A clock set back makes a session look young, one set forward old: both count as age.
    std::erase_if(sessions_, [now](const OAuthSession& session) {
        // With createdAt 5000 and now 1000 the age is 4000, so the session is dropped.
        const std::int64_t age = now >= session.createdAt ? now - session.createdAt : session.createdAt - now;
        return age >= kMaxAgeSeconds;
    });
    if (sessions_.size() > kMaxSessions) {
        sessions_.erase(sessions_.begin(), sessions_.end() - static_cast<std::ptrdiff_t>(kMaxSessions));
    }
}

void OAuthSessions::add(OAuthSession session, std::int64_t now) {
    session.createdAt = now;
    sessions_.push_back(std::move(session));
    // Pruning after the push counts the new session too: an eleventh one pushes out the first.
    prune(now);
}

std::optional<OAuthSession> OAuthSessions::take(const std::string& state, std::int64_t now) {
    // Expired sessions go before the search, so they can't be matched.
    prune(now);
    const auto found = std::find_if(sessions_.begin(), sessions_.end(),
                                    [&state](const OAuthSession& session) { return session.state == state; });
    if (found == sessions_.end()) return std::nullopt;
    // The session is moved out first because the erase destroys its element.
    OAuthSession session = std::move(*found);
    sessions_.erase(found);
    return session;
}

void OAuthSessions::remove(const std::string& state) {
    std::erase_if(sessions_, [&state](const OAuthSession& session) { return session.state == state; });
}

}  // namespace Brannor::Velk
