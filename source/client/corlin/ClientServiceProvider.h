#pragma once

#include "foundation/ITimestampProvider.h"
#include "foundation/crypto/ICryptoProvider.h"

#include <atomic>
#include <cstdint>

namespace Brannor::Velk {

// The server environment a client library learns from the service's connect answer: production
// until a connect succeeds. The library makes no server requests of its own.
class ClientServerEnvironment {
public:
    std::int32_t getEnvironment() const { return environment_.load(); }
    void setEnvironment(std::int32_t environment) { environment_.store(environment); }

private:
    std::atomic<std::int32_t> environment_{2};
};

// What the client facade uses of the library.
class IClientServiceProvider {
public:
    virtual ICryptoProvider& getCryptoProvider() = 0;
    virtual ClientServerEnvironment& getServerEnvironment() = 0;
    virtual ITimestampProvider& getTimestampProvider() = 0;

protected:
    ~IClientServiceProvider() = default;
};

class VelkAccessClientServiceProvider final : public IClientServiceProvider {
public:
    ICryptoProvider& getCryptoProvider() override { return Brannor::Velk::getCryptoProvider(); }
    ClientServerEnvironment& getServerEnvironment() override { return environment_; }
    ITimestampProvider& getTimestampProvider() override { return timestamps_; }

private:
    ClientServerEnvironment environment_;
    SystemClockTimestampProvider timestamps_;
};

}  // namespace Brannor::Velk
