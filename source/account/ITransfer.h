#pragma once

#include "account/HttpTypes.h"
#include "foundation/ErrorCode.h"

#include <cstdint>
#include <future>
#include <string>

namespace Brannor::Velk {

// The system's only HTTP client.
class ITransfer {
public:
    virtual ~ITransfer() = default;

    virtual ErrorCode initialiseTransfer(const std::string& productName, std::int32_t networkCheckTimeoutSeconds) = 0;
    // With a network-check time-out of 3 seconds.
    virtual ErrorCode initialiseTransfer(const std::string& productName) = 0;
    virtual ErrorCode cleanupTransfer() = 0;

    // The forms without a kind fetch a Document.
    virtual std::future<HttpGetResult> requestHttpGetAsync(const std::string& url, const HttpParameterList& query,
                                                           const HttpParameterList& headers) = 0;
    virtual std::future<HttpGetResult> requestHttpGetAsync(const std::string& url, const HttpParameterList& query,
                                                           const HttpParameterList& headers, HttpRequestKind kind) = 0;
    virtual std::future<HttpGetResult> requestHttpGetAsync(const std::string& url) = 0;
    virtual std::future<HttpGetBinaryResult> requestHttpGetBinaryAsync(const std::string& url) = 0;
    virtual std::future<HttpGetBinaryResult> requestHttpGetBinaryAsync(const std::string& url, HttpRequestKind kind) = 0;
    // Synchronous form POST on the caller's thread; the HTTP status is not judged.
    virtual HttpPostResult requestHttpPost(const std::string& url, const HttpParameterList& form,
                                           const HttpParameterList& headers) = 0;

    // Whether the online services can be reached now; the verdict is remembered for 3 seconds.
    virtual bool checkInternetConnection() = 0;
    virtual void setTlsRevocationForceSoftFail(bool softFail) = 0;
    virtual std::string urlEncode(const std::string& text) = 0;
};

}  // namespace Brannor::Velk
