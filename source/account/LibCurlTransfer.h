/*
 * Declares the HTTP client and the state it keeps between requests. Its life runs from
 * initialisation through requests to clean-up, which the destructor performs too. Settings are
 * copied into each request's context, while the tracker and the trust store are shared with the
 * running requests. The fields have no lock, so changing a setting must not overlap with starting
 * a request on another thread.
 */
#pragma once

#include "account/CurlRequest.h"
#include "account/ITransfer.h"
#include "account/RequestTracker.h"
#include "account/TransferOptions.h"
#include "foundation/IMainLoopWakeup.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Brannor::Velk {

// Moves to Initialised only when libcurl's global set-up succeeds, and from there to CleanedUp.
// Clean-up in any other state leaves the value alone.
enum class TransferState : std::int32_t { New = 0, Initialised = 1, CleanedUp = 2 };

// ITransfer over libcurl's easy interface, one handle per request. Background GETs run on threads
// of their own and raise the wake-up, when given one, once their result is in the future; clean-up
// cancels the requests still running and waits until they have ended (the wake-up must outlive
// that).
class LibCurlTransfer final : public ITransfer {
public:
    LibCurlTransfer();
    explicit LibCurlTransfer(TransferOptions options);
    LibCurlTransfer(TransferOptions options, IMainLoopWakeup& wakeup);
    ~LibCurlTransfer() override;
    // Not copyable: a copy would repeat the global clean-up for a single set-up and share the
    // tracker, cancelling the other object's requests.
    LibCurlTransfer(const LibCurlTransfer&) = delete;
    LibCurlTransfer& operator=(const LibCurlTransfer&) = delete;

    ErrorCode initialiseTransfer(const std::string& productName, std::int32_t networkCheckTimeoutSeconds) override;
    ErrorCode initialiseTransfer(const std::string& productName) override;
    ErrorCode cleanupTransfer() override;

    std::future<HttpGetResult> requestHttpGetAsync(const std::string& url, const HttpParameterList& query,
                                                   const HttpParameterList& headers) override;
    std::future<HttpGetResult> requestHttpGetAsync(const std::string& url, const HttpParameterList& query,
                                                   const HttpParameterList& headers, HttpRequestKind kind) override;
    std::future<HttpGetResult> requestHttpGetAsync(const std::string& url) override;
    std::future<HttpGetBinaryResult> requestHttpGetBinaryAsync(const std::string& url) override;
    std::future<HttpGetBinaryResult> requestHttpGetBinaryAsync(const std::string& url, HttpRequestKind kind) override;
    HttpPostResult requestHttpPost(const std::string& url, const HttpParameterList& form,
                                   const HttpParameterList& headers) override;

    bool checkInternetConnection() override;
    void setTlsRevocationForceSoftFail(bool softFail) override;
    std::string urlEncode(const std::string& text) override;

    TransferState state() const { return state_; }
    const std::string& userAgent() const { return userAgent_; }
    const std::string& probeUrl() const { return options_.probeUrl; }

private:
    // Reads the fields on the calling thread, before any worker starts.
    RequestContext makeContext(HttpRequestKind kind) const;
    std::int64_t steadyNow() const;

    TransferState state_ = TransferState::New;
    std::string userAgent_;
    std::int64_t lastSuccessfulCheck_ = 0;
    std::int64_t lastFailedCheck_ = 0;
    // Holds the default until initialisation overwrites it with the caller's value.
    std::int32_t networkCheckTimeoutSeconds_ = 3;
    bool tlsRevocationForceSoftFail_ = false;
    TransferOptions options_;
    std::string infoPageUrl_;
    // Shared ownership lets each request context keep the tracker alive by itself.
    std::shared_ptr<RequestTracker> tracker_ = std::make_shared<RequestTracker>();
    std::shared_ptr<TrustStore> trustStore_;
    // Borrowed; null means finished requests wake nobody and the caller has to poll its futures.
    IMainLoopWakeup* wakeup_ = nullptr;
};

}  // namespace Brannor::Velk
