#pragma once

#include "account/HttpTypes.h"
#include "account/RequestTracker.h"
#include "account/TransferOptions.h"
#include "account/TrustStore.h"

#include <memory>
#include <optional>
#include <string>

namespace Brannor::Velk {

// What one request needs of its transfer, copied so that the request never reads the transfer's
// fields from another thread.
struct RequestContext {
    std::string userAgent;
    bool tlsRevocationForceSoftFail = false;
    std::shared_ptr<TrustStore> trustStore;
    TransferBounds bounds;
    std::shared_ptr<RequestTracker> tracker;
};

// Whether the developer marker file "nointernet" is in the desktop app's folder (tested anew each time).
bool isNoInternetMarkerPresent();

// The GET procedure: error mapping and log lines of the transfer; the body holds the raw bytes.
// Bodies in error texts and log lines are cut to a short prefix; headers holding CR, LF or NUL
// are refused before anything is sent.
HttpGetResult performHttpGet(const RequestContext& context, const std::string& url, const HttpParameterList& query,
                             const HttpParameterList& headers, std::optional<long> timeoutSeconds);

// The GET procedure for bytes: no query, no headers, no time-out of its own.
HttpGetBinaryResult performHttpGetBinary(const RequestContext& context, const std::string& url);

// The POST procedure: a form body; the HTTP status is not judged.
HttpPostResult performHttpPost(const RequestContext& context, const std::string& url, const HttpParameterList& form,
                               const HttpParameterList& headers);

}  // namespace Brannor::Velk
