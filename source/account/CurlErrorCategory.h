#pragma once

#include <string>
#include <system_error>

namespace Brannor::Velk {

// libcurl result codes: "<code>: <libcurl's text>".
class CurlErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override;
    std::string message(int code) const override;
};

const CurlErrorCategory& curlErrorCategory();

}  // namespace Brannor::Velk
