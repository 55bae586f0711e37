#pragma once

#include "foundation/crypto/ICryptoProvider.h"

#include <memory>
#include <shared_mutex>

namespace Brannor::Velk {

// SHA-256 through OpenSSL 3's EVP interface.
class OpenSslCryptoProvider final : public ICryptoProvider {
public:
    OpenSslCryptoProvider();
    ~OpenSslCryptoProvider() override;
    OpenSslCryptoProvider(const OpenSslCryptoProvider&) = delete;
    OpenSslCryptoProvider& operator=(const OpenSslCryptoProvider&) = delete;

    ErrorCode init() override;
    ErrorCode shutdown() override;
    Sha256Digest sha256Digest(const std::string& data) override;

private:
    struct HashContext;

    // Digests share the context; init and shutdown replace it. The lock keeps a shutdown from
    // freeing the algorithm under a digest that runs on another thread.
    std::shared_mutex mutex_;
    std::unique_ptr<HashContext> hashContext_;
};

}  // namespace Brannor::Velk
