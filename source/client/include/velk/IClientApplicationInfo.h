#pragma once

#include "velk/IOrbase.h"

#include <cstdint>

namespace Brannor::Velk {

// Implemented by the product: what it tells the libraries about itself. The libraries call it
// directly, never query it and take no reference.
class IClientApplicationInfo : public IOrbase {
public:
    // UTF-8, NUL-terminated.
    virtual const char* getApplicationName() = 0;
    virtual const char* getApplicationVersion() = 0;
    // The client API version the product needs.
    virtual std::int32_t getRequiredApiVersion() = 0;
    virtual bool allowsMultipleInstances() = 0;

protected:
    ~IClientApplicationInfo() = default;
};

}  // namespace Brannor::Velk
