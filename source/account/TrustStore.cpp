#include "account/TrustStore.h"

#include <openssl/ssl.h>
#include <spdlog/spdlog.h>

namespace Brannor::Velk {

TrustStore::TrustStore(std::string extraCaFile) : extraCaFile_(std::move(extraCaFile)) {}

TrustStore::StorePtr TrustStore::build(const char* caFile, const char* caPath, const std::string& extraCaFile) {
    StorePtr store(X509_STORE_new());
    if (!store) return nullptr;
    // The same failures libcurl reports when it reads these itself.
    if (caFile && X509_STORE_load_file(store.get(), caFile) != 1) {
        spdlog::error("Trusted certificates could not be read from {}", caFile);
        return nullptr;
    }
    if (caPath && X509_STORE_load_path(store.get(), caPath) != 1) {
        spdlog::error("Trusted certificates could not be read from {}", caPath);
        return nullptr;
    }
    if (!extraCaFile.empty() && X509_STORE_load_file(store.get(), extraCaFile.c_str()) != 1) {
        spdlog::error("Trusted certificates could not be read from {}", extraCaFile);
        return nullptr;
    }
    // The chain rules libcurl sets on the store it fills.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    return store;
}

void TrustStore::attach(CURL* handle) {
    std::call_once(built_, [&] {
        // libcurl's defaults, read from a handle whose CA options are still untouched.
        char* caFile = nullptr;
        char* caPath = nullptr;
        curl_easy_getinfo(handle, CURLINFO_CAINFO, &caFile);
        curl_easy_getinfo(handle, CURLINFO_CAPATH, &caPath);
        store_ = build(caFile, caPath, extraCaFile_);
    });
    if (curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &sslContextCallback) != CURLE_OK) return;
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, this);
    // Peer and host verification stay on; only the reading of the certificates moves here.
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
}

CURLcode TrustStore::sslContextCallback(CURL*, void* sslContext, void* userData) {
    const auto* self = static_cast<const TrustStore*>(userData);
    if (!self->store_) return CURLE_SSL_CACERT_BADFILE;
    // Takes a reference: the store is shared, never copied.
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), self->store_.get());
    return CURLE_OK;
}

}  // namespace Brannor::Velk
