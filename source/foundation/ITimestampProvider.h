/*
 * Hands out the current time through an interface, so that code needing a clock can be given
 * another one.
 */
#pragma once

#include <cstdint>

namespace Brannor::Velk {

class ITimestampProvider {
public:
    virtual ~ITimestampProvider() = default;
    // Whole seconds since 1970-01-01 UTC.
    virtual std::int64_t now() const = 0;
};

class SystemClockTimestampProvider final : public ITimestampProvider {
public:
    std::int64_t now() const override;
};

}  // namespace Brannor::Velk
