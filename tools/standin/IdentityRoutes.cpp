/*
 * Plays an OpenID Connect provider: authorization code flow with PKCE, rotating refresh tokens,
 * logout and revocation. authorize stores a code with its challenge and user, token redeems that
 * code or a refresh token, and issueTokens creates the new set and files it for later requests.
 * All handlers share one IdentityState, whose mutex they take before touching it; the grant
 * functions and issueTokens rely on token holding it. The control routes read, adjust and reset
 * the same state.
 */
#include "Routes.h"
#include "StandinClock.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Brannor::Velk::Standin {

namespace {

using nlohmann::json;

// The one client that authorize, token and revoke accept; it is also the audience of the ID
// tokens.
constexpr const char* kClientId = "brannor-qorvane";
// The age is compared with ">", so a code is still good at 600 seconds and refused at 601.
constexpr std::int64_t kCodeLifetimeSeconds = 600;

// A user of the stand-in's identity provider, as its ID tokens describe them.
struct User {
    std::string id;
    std::string givenName;
    std::string familyName;
    std::string email;
};

User defaultUser() { return {"standin-user-0001", "Ada", "Tester", "ada.tester@example.test"}; }

// Collects bytes in a bit buffer and emits a character for every six bits, without "=" padding.
// The single byte 0x4d (01001101) gives 010011 = 19, "T"; the remaining 01 is filled up to 010000
// = 16, "Q", so the result is "TQ". At most 12 bits are pending at a time; older bits shifted out
// at the top of the buffer no longer matter.
std::string base64Url(const unsigned char* data, std::size_t size) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        buffer = (buffer << 8) | data[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[(buffer >> bits) & 0x3f];
        }
    }
    if (bits > 0) out += alphabet[(buffer << (6 - bits)) & 0x3f];
    return out;
}

std::string base64Url(const std::string& text) {
    return base64Url(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// The argument counts random bytes, not characters: 24 bytes become 32 characters. The alphabet
// needs no escaping in a URL, so authorize can append a code to its redirect as it is. Throws when
// OpenSSL cannot deliver random bytes.
std::string randomText(std::size_t bytes) {
    std::vector<unsigned char> data(bytes);
    if (RAND_bytes(data.data(), static_cast<int>(data.size())) != 1) throw std::runtime_error("no random bytes");
    return base64Url(data.data(), data.size());
}

// The S256 transformation of PKCE. A digest of 32 bytes is 256 bits, so the text has 42 full
// characters and one for the last 4 bits: 43, the length authorize demands of a challenge.
std::string s256(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return base64Url(digest, sizeof digest);
}

// A JWT with a signature of random bytes: the service only decodes tokens.
std::string makeJwt(const json& claims) {
    // The third part is random, so two tokens with equal claims still differ.
    const json header = {{"alg", "RS256"}, {"typ", "JWT"}, {"kid", "standin"}};
    return base64Url(header.dump()) + "." + base64Url(claims.dump()) + "." + randomText(32);
}

// What authorize must remember for the later exchange. The user is fixed here, so switching the
// signed-in user in between does not change whom the code belongs to.
struct IssuedCode {
    std::string clientId;
    std::string redirectUri;
    std::string challenge;
    std::string state;
    std::int64_t issuedAt = 0;
    bool used = false;
    std::string userId;  // who signed in at the authorization page
};

// Revoked tokens stay in the map, so using one again is answered with "refresh token revoked" and
// not with "unknown refresh token".
struct IssuedRefreshToken {
    std::string clientId;
    std::int64_t expiresAt = 0;
    bool revoked = false;
    std::string userId;
};

// Lifetimes are in seconds. userId must always name an entry of users, because toJson and
// issueTokens look users up with at(), which throws for a missing key.
struct Settings {
    std::int64_t accessTokenLifetime = 3600;
    std::int64_t refreshTokenLifetime = 30 * 86400;
    bool denyAuthorization = false;
    // The user who signs in at the next authorizations; every token issued later for a user
    // carries that user's profile as it is then (a refresh brings a changed name).
    std::string userId = defaultUser().id;
    std::map<std::string, User> users{{defaultUser().id, defaultUser()}};
};

// Everything the identity provider issued and saw; one lock, since requests run in parallel.
struct IdentityState {
    // The clock is held by reference and must outlive this state, which the route handlers keep
    // alive.
    explicit IdentityState(StandinClock& standinClock) : clock(standinClock) {}
    // Issue times and expiry checks both use this clock, so they stay comparable with each other.
    std::int64_t now() const { return clock.nowSeconds(); }

    StandinClock& clock;
    // Not taken by the methods below. Callers of reset and toJson must hold it already, and since
    // std::mutex is not recursive, locking again inside them would deadlock.
    std::mutex mutex;
    Settings settings;
    std::map<std::string, IssuedCode> codes;
    std::map<std::string, IssuedRefreshToken> refreshTokens;
    json authorizations = json::array();
    json exchanges = json::array();
    json accessTokens = json::array();
    json idTokens = json::array();
    json endSessions = json::array();
    json revocations = json::array();

    // Codes and tokens go together with the users they refer to; afterwards an earlier code or
    // refresh token is answered as unknown.
    void reset() {
        settings = {};
        codes.clear();
        refreshTokens.clear();
        // Assigned as empty arrays because a default json value is null and would show up as such
        // in toJson.
        for (json* list : {&authorizations, &exchanges, &accessTokens, &idTokens, &endSessions, &revocations}) {
            *list = json::array();
        }
    }

    json toJson() const {
        json codeList = json::array();
        for (const auto& [code, issued] : codes) codeList.push_back({{"code", code}, {"state", issued.state}, {"used", issued.used}});
        json refreshList = json::array();
        for (const auto& [token, issued] : refreshTokens) refreshList.push_back({{"token", token}, {"revoked", issued.revoked}});
        const User& user = settings.users.at(settings.userId);
        return {{"authorizations", authorizations},
                {"codes", codeList},
                {"exchanges", exchanges},
                {"accessTokens", accessTokens},
                {"refreshTokens", refreshList},
                {"idTokens", idTokens},
                {"endSessions", endSessions},
                {"revocations", revocations},
                {"user",
                 {{"id", user.id},
                  {"givenName", user.givenName},
                  {"familyName", user.familyName},
                  {"email", user.email}}}};
    }
};

void answerOAuthError(httplib::Response& response, int status, const std::string& error, const std::string& description) {
    answerJson(response, status, {{"error", error}, {"error_description", description}});
}

// A missing parameter and an empty one look the same to callers. That is enough for the checks
// here, since an empty client_id or code is refused anyway. httplib files query parameters and
// form fields together, so this serves both GET and POST.
std::string param(const httplib::Request& request, const char* name) {
    return request.has_param(name) ? request.get_param_value(name) : std::string();
}

// The answer of both grants: always a refresh token and "expires_in".
json issueTokens(IdentityState& state, const std::string& issuer, const std::string& userId) {
    // The lookup cannot miss for ids taken from codes or refresh tokens: users are removed only by
    // reset, which clears those maps too.
    const User& user = state.settings.users.at(userId);
    const std::int64_t issuedAt = state.now();
    const std::string accessToken = "standin-at-" + randomText(24);
    const std::int64_t refreshExpiry = issuedAt + state.settings.refreshTokenLifetime;
    // The random "jti" keeps refresh tokens apart even when issued to one user within the same
    // second. "exp" is for the reader of the token; refreshGrant checks the copy stored in the
    // map.
    const std::string refreshToken = makeJwt({{"sub", user.id}, {"iat", issuedAt}, {"exp", refreshExpiry},
                                              {"jti", randomText(12)}, {"typ", "Refresh"}, {"iss", issuer}});
    const std::string idToken = makeJwt({{"sub", user.id},
                                         {"given_name", user.givenName},
                                         {"family_name", user.familyName},
                                         {"email", user.email},
                                         {"iat", issuedAt},
                                         {"exp", issuedAt + state.settings.accessTokenLifetime},
                                         {"aud", kClientId},
                                         {"iss", issuer}});
    // The whole token text is the key, so refreshGrant and revoke find it without decoding.
    state.refreshTokens[refreshToken] = IssuedRefreshToken{kClientId, refreshExpiry, false, user.id};
    state.accessTokens.push_back(accessToken);
    state.idTokens.push_back(idToken);
    return {{"access_token", accessToken},
            {"token_type", "Bearer"},
            {"expires_in", state.settings.accessTokenLifetime},
            {"refresh_token", refreshToken},
            {"id_token", idToken},
            {"scope", "openid email profile client-access-gateway"}};
}

// Handles the browser's visit and signs in the configured user at once, with no login page. Once
// client and redirect URI are accepted, every outcome, code or error, travels back in the
// redirect.
void authorize(IdentityState& state, const httplib::Request& request, httplib::Response& response) {
    const std::string clientId = param(request, "client_id");
    const std::string redirectUri = param(request, "redirect_uri");
    const std::string oauthState = param(request, "state");
    const std::string challenge = param(request, "code_challenge");
    const std::string method = param(request, "code_challenge_method");
    // Errors about the client or its redirect URI are shown to the user, never redirected.
    if (clientId != kClientId) return answerOAuthError(response, 400, "invalid_client", "unknown client_id");
    if (redirectUri != kLoginRedirectUri) return answerOAuthError(response, 400, "invalid_request", "unknown redirect_uri");

    std::lock_guard lock(state.mutex);
    // Recorded before the remaining checks, so refused authorizations are listed as well.
    state.authorizations.push_back({{"state", oauthState}, {"codeChallenge", challenge}, {"codeChallengeMethod", method},
                                    {"scope", param(request, "scope")}, {"responseType", param(request, "response_type")}});
    // The accepted redirect URI is a fixed text without a query, so "?" can start one here.
    std::string location = redirectUri + "?";
    if (param(request, "response_type") != "code") {
        location += "error=unsupported_response_type";
    } else if (method != "S256" || challenge.size() != 43) {
        // 43 is the length of every S256 challenge; any other length could never match a verifier.
        location += "error=invalid_request";
    } else if (state.settings.denyAuthorization) {
        location += "error=access_denied";
    } else {
        const std::string code = randomText(24);
        state.codes[code] =
            IssuedCode{clientId, redirectUri, challenge, oauthState, state.now(), false, state.settings.userId};
        location += "code=" + code;
    }
    // Added to errors as well as to codes, so the client can relate either answer to its request.
    if (!oauthState.empty()) location += "&state=" + oauthState;
    response.status = 302;
    response.set_header("Location", location);
}

// Redeems an authorization code. Expects the lock to be held. Every attempt is listed in exchanges
// with its refusal, which is empty on success; the access token is added only then.
void exchangeCode(IdentityState& state, const httplib::Request& request, httplib::Response& response,
                  const std::string& issuer) {
    const std::string code = param(request, "code");
    const std::string verifier = param(request, "code_verifier");
    const std::string redirectUri = param(request, "redirect_uri");
    const auto found = state.codes.find(code);
    json exchange = {{"code", code}, {"redirectUri", redirectUri}, {"verifierLength", verifier.size()}};
    std::string refusal;
    // The first failing check names the refusal. The lookup has to come first, because the others
    // read through found.
    if (found == state.codes.end()) refusal = "unknown code";
    else if (found->second.used) refusal = "code already used";
    else if (state.now() - found->second.issuedAt > kCodeLifetimeSeconds) refusal = "code expired";
    else if (found->second.redirectUri != redirectUri) refusal = "redirect_uri does not match";
    else if (verifier.size() < 43 || verifier.size() > 128) refusal = "code_verifier has the wrong length";
    else if (s256(verifier) != found->second.challenge) refusal = "code_verifier does not match the challenge";
    // A code is spent by its first exchange, good or bad.
    if (found != state.codes.end()) found->second.used = true;
    // Tells whether the exchange passed as a whole: a redirect URI that does not match gives false
    // too.
    exchange["s256Valid"] = refusal.empty();
    exchange["refusal"] = refusal;
    if (!refusal.empty()) {
        state.exchanges.push_back(exchange);
        return answerOAuthError(response, 400, "invalid_grant", refusal);
    }
    // issueTokens does not touch codes, so found stays valid during the call.
    const json answer = issueTokens(state, issuer, found->second.userId);
    exchange["accessToken"] = answer["access_token"];
    state.exchanges.push_back(exchange);
    answerJson(response, 200, answer);
}

// Swaps a refresh token for a new set of tokens. Expects the lock to be held. Refused refreshes
// change nothing in the state.
void refreshGrant(IdentityState& state, const httplib::Request& request, httplib::Response& response,
                  const std::string& issuer) {
    const auto found = state.refreshTokens.find(param(request, "refresh_token"));
    std::string refusal;
    if (found == state.refreshTokens.end()) refusal = "unknown refresh token";
    else if (found->second.revoked) refusal = "refresh token revoked";
    else if (state.now() >= found->second.expiresAt) refusal = "refresh token expired";
    if (!refusal.empty()) return answerOAuthError(response, 400, "invalid_grant", refusal);
    found->second.revoked = true;  // rotated: each refresh token is good for one refresh
    // The user id is passed by reference into the map while issueTokens inserts a new token there.
    // That works because std::map leaves existing elements in place; a vector or a flat map could
    // move them.
    answerJson(response, 200, issueTokens(state, issuer, found->second.userId));
}

// The client is checked before locking, since that needs no shared state.
void token(IdentityState& state, const httplib::Request& request, httplib::Response& response) {
    const std::string grantType = param(request, "grant_type");
    if (param(request, "client_id") != kClientId) return answerOAuthError(response, 401, "invalid_client", "unknown client_id");
    // Built from the authority of this request, so "iss" equals the issuer that discovery gives on
    // the same host and port.
    const std::string issuer = issuerUrl(requestAuthority(request));
    // Held for the whole grant. Otherwise two parallel requests could both find a code unused, or
    // a refresh token not yet revoked, before either marks it.
    std::lock_guard lock(state.mutex);
    if (grantType == "authorization_code") return exchangeCode(state, request, response, issuer);
    if (grantType == "refresh_token") return refreshGrant(state, request, response, issuer);
    answerOAuthError(response, 400, "unsupported_grant_type", "grant_type must be authorization_code or refresh_token");
}

// Only records the call; tokens stay as they were. The separate flag tells a missing hint from an
// empty one, which param cannot.
void endSession(IdentityState& state, const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(state.mutex);
    state.endSessions.push_back({{"idTokenHint", param(request, "id_token_hint")},
                                 {"hasIdTokenHint", request.has_param("id_token_hint")},
                                 {"authorization", request.get_header_value("Authorization")}});
    answerJson(response, 200, json::object());
}

// RFC 7009: an unknown token is not an error.
void revoke(IdentityState& state, const httplib::Request& request, httplib::Response& response) {
    if (param(request, "client_id") != kClientId) return answerOAuthError(response, 401, "invalid_client", "unknown client_id");
    std::lock_guard lock(state.mutex);
    const std::string revoked = param(request, "token");
    state.revocations.push_back(revoked);
    // Only refresh tokens have a state to change. Any other text, an access token included, is
    // just listed in revocations.
    if (const auto found = state.refreshTokens.find(revoked); found != state.refreshTokens.end()) found->second.revoked = true;
    response.status = 200;
}

// On false the 404 is already written, so the caller must leave the response alone.
bool knownEnvironment(const httplib::Request& request, httplib::Response& response) {
    if (environmentOfHost(requestAuthority(request))) return true;
    answerJson(response, 404, {{"error", "unknown environment"}});
    return false;
}

}  // namespace

void registerIdentityRoutes(StandinServer& server) {
    // Each handler below holds a copy of this pointer, so the state lives on after this function
    // returns, for as long as a handler does.
    auto state = std::make_shared<IdentityState>(server.clock());
    // Wraps a handler with the environment check, which thus runs before any of the four endpoints
    // locks or records anything. The control routes do not pass through it.
    const auto route = [state](void (*handler)(IdentityState&, const httplib::Request&, httplib::Response&)) {
        return [state, handler](const httplib::Request& request, httplib::Response& response) {
            if (knownEnvironment(request, response)) handler(*state, request, response);
        };
    };
    server.addRoute("GET", "/oidc/authorize", route(&authorize));
    server.addRoute("POST", "/oidc/token", route(&token));
    server.addRoute("GET", "/oidc/logout", route(&endSession));
    server.addRoute("POST", "/oidc/revoke", route(&revoke));

    // What was issued and seen (tests look for tokens in logs with it); settings; a reset.
    server.addControlRoute("GET", "/_control/identity", [state](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(state->mutex);
        answerJson(response, 200, state->toJson());
    });
    server.addControlRoute("POST", "/_control/identity", [state](const httplib::Request& request, httplib::Response& response) {
        // With exceptions switched off, malformed text gives a discarded value, which is not an
        // object and so ends in the same 400.
        const json document = json::parse(request.body, nullptr, false);
        if (!document.is_object()) return answerJson(response, 400, {{"error", "expected a JSON object"}});
        std::lock_guard lock(state->mutex);
        try {
            Settings& settings = state->settings;
            // Each current value is its own default, so a document changes just the keys it names.
            settings.accessTokenLifetime = document.value("accessTokenLifetime", settings.accessTokenLifetime);
            settings.refreshTokenLifetime = document.value("refreshTokenLifetime", settings.refreshTokenLifetime);
            settings.denyAuthorization = document.value("denyAuthorization", settings.denyAuthorization);
            if (document.contains("user")) {
                const json& given = document.at("user");
                // The user is replaced as a whole, not merged: a name or email left out becomes
                // empty. A missing "id" throws and is answered with 400.
                User user{given.at("id").get<std::string>(), given.value("givenName", std::string()),
                          given.value("familyName", std::string()), given.value("email", std::string())};
                if (user.id.empty()) return answerJson(response, 400, {{"error", "a user needs an id"}});
                // Both lines belong together: the selected id must have its entry in users. Users
                // added earlier stay, so their refresh tokens keep working.
                settings.userId = user.id;
                settings.users[user.id] = std::move(user);
            }
        } catch (const json::exception& e) {
            return answerJson(response, 400, {{"error", e.what()}});
        }
        response.status = 204;
    });
    server.addControlRoute("DELETE", "/_control/identity", [state](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(state->mutex);
        state->reset();
        response.status = 204;
    });
}

}  // namespace Brannor::Velk::Standin
