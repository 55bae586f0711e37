#pragma once

#include "account/IJWTValidate.h"

namespace Brannor::Velk {

// The token decoder of the service. Stateless; failures are logged as "error: <reason>" without
// any of the token's content.
class JWTCPPValidateImpl final : public IJWTValidate {
public:
    std::optional<std::string> getUserId(const std::string& token) override;
    std::optional<std::string> getUserName(const std::string& token) override;
    std::optional<std::string> getUserEmail(const std::string& token) override;
};

}  // namespace Brannor::Velk
