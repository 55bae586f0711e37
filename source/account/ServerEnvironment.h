#pragma once

#include "account/IClientServerAccessData.h"
#include "account/IServerURLProvider.h"

#include <atomic>
#include <mutex>

namespace Brannor::Velk {

inline constexpr const char* kOAuthClientId = "brannor-qorvane";
inline constexpr const char* kOAuthScope = "email+profile+openid+client-access-gateway";

// The server environment in use and its OAuth configuration. The configuration is fetched once
// (redirect URI, issuer, OpenID configuration) and kept for the life of the object; a failed fetch
// is tried again, with all its requests, on the next call.
class ServerEnvironment final : public IServerURLProvider, public IClientServerAccessData {
public:
    ServerEnvironment() = default;
    explicit ServerEnvironment(std::int32_t environment) : environmentType_(environment) {}

    std::int32_t getEnvironment() const override { return environmentType_.load(); }
    // Set once at start-up, before any request.
    void setEnvironment(std::int32_t environment) { environmentType_.store(environment); }

    void getClientServerAccessData(ErrorCode& error, ITransfer& transfer, ClientServerAccessData& data) override;

private:
    ErrorCode fillClientServerAccessData(ITransfer& transfer);

    std::atomic<std::int32_t> environmentType_{Production};
    std::mutex mutex_;
    ClientServerAccessData record_;
};

}  // namespace Brannor::Velk
