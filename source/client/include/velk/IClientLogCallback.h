#pragma once

#include "velk/InterfaceIds.h"
#include "velk/IOrbase.h"

#include <cstdint>

namespace Brannor::Velk {

// Implemented by the product on its host context: receives every log line of the client access
// library. Levels: 0 debug, 1 info, 2 warning, 3 error. Called with a lock of the library held,
// possibly on a thread of the library; it must not call back into the library.
class IClientLogCallback : public IOrbase {
public:
    static constexpr OrbaseIID iid = kIID_IClientLogCallback;

    // secondsSince1970 UTC; file and function may be null; the result is not used.
    virtual std::int32_t onLogMessage(std::int64_t secondsSince1970, const char* sourceFile, std::int32_t sourceLine,
                                      const char* sourceFunction, std::int32_t level, const char* message) = 0;

protected:
    ~IClientLogCallback() = default;
};

}  // namespace Brannor::Velk
