/*
 * Lets libcurl result codes travel as standard error codes with readable text.
 */
#include "account/CurlErrorCategory.h"

#include <curl/curl.h>

namespace Brannor::Velk {

const char* CurlErrorCategory::name() const noexcept { return "CURLError"; }

std::string CurlErrorCategory::message(int code) const {
    return std::to_string(code) + ": " + curl_easy_strerror(static_cast<CURLcode>(code));
}

// Error categories compare by address, so every caller must share this one instance.
const CurlErrorCategory& curlErrorCategory() {
    static const CurlErrorCategory category;
    return category;
}

}  // namespace Brannor::Velk
