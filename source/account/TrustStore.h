#pragma once

#include <curl/curl.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>
#include <string>

namespace Brannor::Velk {

// The certificates a transfer trusts: libcurl's default CA bundle and folder plus the extra CA file
// when one is set, read once and shared by the TLS context of every request. Reading the bundle for
// each new handle costs tens of milliseconds of CPU, and requests side by side contend for it.
class TrustStore {
public:
    explicit TrustStore(std::string extraCaFile);
    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;

    // Makes the request of `handle` verify its peer against this store instead of reading the
    // certificates itself. The store must outlive the request. When the TLS backend gives no access to
    // its context, the handle keeps libcurl's own loading (the extra CA file is then not trusted).
    void attach(CURL* handle);

private:
    struct StoreDeleter {
        void operator()(X509_STORE* store) const { X509_STORE_free(store); }
    };
    using StorePtr = std::unique_ptr<X509_STORE, StoreDeleter>;

    static CURLcode sslContextCallback(CURL* handle, void* sslContext, void* userData);
    // Null when a certificate file or folder could not be read: every request then fails.
    static StorePtr build(const char* caFile, const char* caPath, const std::string& extraCaFile);

    std::string extraCaFile_;
    std::once_flag built_;
    StorePtr store_;
};

}  // namespace Brannor::Velk
