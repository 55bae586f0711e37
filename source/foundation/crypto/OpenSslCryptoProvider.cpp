/*
 * Computes SHA-256 digests with an algorithm object that is fetched once and shared by all digests
 * of a provider. init must succeed before a digest gives a real result, and shutdown returns the
 * provider to the zero-digest state until the next init. Changes to the context take the lock
 * exclusively, while digests take it shared and can run in parallel.
 */
#include "foundation/crypto/OpenSslCryptoProvider.h"

#include "foundation/VelkErrorCategory.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <mutex>

namespace Brannor::Velk {

namespace {

// A fetched algorithm holds a reference that EVP_MD_free must give back.
struct MdDeleter {
    void operator()(EVP_MD* md) const noexcept { EVP_MD_free(md); }
};
struct MdContextDeleter {
    void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};

// The text of OpenSSL's oldest queued error; the queue is cleared so later calls start clean.
std::string takeOpenSslError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return {};
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

}  // namespace

// Only init sets open, after its checks. A failed init leaves a closed context, so digests stay
// zero and a later init tries again.
struct OpenSslCryptoProvider::HashContext {
    bool open = false;
    std::unique_ptr<EVP_MD, MdDeleter> algorithm;
};

OpenSslCryptoProvider::OpenSslCryptoProvider() = default;

// Defined here because deleting the context needs its complete type, which the header only
// declares.
OpenSslCryptoProvider::~OpenSslCryptoProvider() { shutdown(); }

ErrorCode OpenSslCryptoProvider::init() {
    std::unique_lock lock(mutex_);
    if (!hashContext_) hashContext_ = std::make_unique<HashContext>();
    if (hashContext_->open) return {};

    std::unique_ptr<EVP_MD, MdDeleter> algorithm(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    if (!algorithm) {
        return makeVelkCode(VelkGeneralFailure, "SHA-256 is not available", takeOpenSslError());
    }
    // EVP_DigestFinal_ex writes the algorithm's full length into a 32-byte array, so another size
    // must be refused before any digest runs.
    const int length = EVP_MD_get_size(algorithm.get());
    if (length != static_cast<int>(Sha256Digest{}.size())) {
        return makeVelkCode(VelkGeneralFailure, "SHA-256 digest length is not 32",
                            "digest length " + std::to_string(length));
    }
    hashContext_->algorithm = std::move(algorithm);
    hashContext_->open = true;
    return {};
}

ErrorCode OpenSslCryptoProvider::shutdown() {
    std::unique_lock lock(mutex_);
    hashContext_.reset();
    return {};
}

Sha256Digest OpenSslCryptoProvider::sha256Digest(const std::string& data) {
    Sha256Digest digest{};
    std::shared_lock lock(mutex_);
    if (!hashContext_ || !hashContext_->open) return digest;

    // Each call has its own working context; threads share only the algorithm, which hashing does
    // not change.
    std::unique_ptr<EVP_MD_CTX, MdContextDeleter> ctx(EVP_MD_CTX_new());
    unsigned int written = 0;
    const bool ok = ctx && EVP_DigestInit_ex2(ctx.get(), hashContext_->algorithm.get(), nullptr) == 1 &&
                    EVP_DigestUpdate(ctx.get(), data.data(), data.size()) == 1 &&
                    EVP_DigestFinal_ex(ctx.get(), digest.data(), &written) == 1 && written == digest.size();
    if (!ok) {
        ERR_clear_error();
        // A fresh array ensures that a failure after bytes were written still returns zeros.
        return Sha256Digest{};
    }
    return digest;
}

// Created on first use but not initialised here: callers run init themselves, and repeating it
// does no harm.
ICryptoProvider& getCryptoProvider() {
    static OpenSslCryptoProvider provider;
    return provider;
}

}  // namespace Brannor::Velk
