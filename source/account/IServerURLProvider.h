#pragma once

#include <cstdint>

namespace Brannor::Velk {

class IServerURLProvider {
public:
    virtual ~IServerURLProvider() = default;
    // An EnvironmentType value.
    virtual std::int32_t getEnvironment() const = 0;
};

}  // namespace Brannor::Velk
