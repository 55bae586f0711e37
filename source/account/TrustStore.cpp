#include "account/TrustStore.h"

#include "foundation/FileHelpers.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <spdlog/spdlog.h>

#include <memory>

namespace Brannor::Velk {

namespace {

// The extra file is a setting that names any path: read it as every other file is (only a regular
// file, never waiting on a FIFO), then take its PEM certificates. False when it holds none.
bool addCertificatesOfFile(X509_STORE* store, const std::string& path) {
    std::string text;
    if (readTextFile(path, text, kMaxSmallFileSize).failed()) return false;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())),
                                                  &BIO_free);
    if (!bio) return false;
    std::unique_ptr<STACK_OF(X509_INFO), void (*)(STACK_OF(X509_INFO)*)> infos(
        PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr),
        [](STACK_OF(X509_INFO)* list) { sk_X509_INFO_pop_free(list, X509_INFO_free); });
    if (!infos) return false;
    int added = 0;
    for (int i = 0; i < sk_X509_INFO_num(infos.get()); ++i) {
        X509_INFO* info = sk_X509_INFO_value(infos.get(), i);
        if (!info->x509) continue;
        if (X509_STORE_add_cert(store, info->x509) != 1) return false;
        ++added;
    }
    return added > 0;
}

}  // namespace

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
    if (!extraCaFile.empty() && !addCertificatesOfFile(store.get(), extraCaFile)) {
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
