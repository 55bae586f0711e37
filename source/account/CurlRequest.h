#pragma once

#include "account/HttpTypes.h"
#include "account/RequestTracker.h"
#include "account/TransferOptions.h"

#include <memory>
#include <optional>
#include <string>

namespace Brannor::Velk {

// What one request needs of its transfer, copied so that the request never reads the transfer's
// fields from another thread.
struct RequestContext {
    std::string userAgent;
    bool tlsRevocationForceSoftFail = false;
    std::string extraCaFile;
    TransferBounds bounds;
    std::shared_ptr<RequestTracker> tracker;
};

// Whether the developer marker file "nointernet" is in the desktop app's folder (tested anew each time).
bool isNoInternetMarkerPresent();

// The GET procedure: error mapping and log lines of the transfer; the body holds the raw bytes.
HttpGetResult performHttpGet(const RequestContext& context, const std::string& url, const HttpParameterList& query,
                             const HttpParameterList& headers, std::optional<long> timeoutSeconds);

// The POST procedure: a form body; the HTTP status is not judged.
HttpPostResult performHttpPost(const RequestContext& context, const std::string& url, const HttpParameterList& form,
                               const HttpParameterList& headers);

}  // namespace Brannor::Velk
