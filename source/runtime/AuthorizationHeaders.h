#pragma once

#include "account/HttpTypes.h"
#include "runtime/ITokenRefresher.h"

#include <optional>

namespace Brannor::Velk {
class IStorage;
class ITimestampProvider;
}  // namespace Brannor::Velk

namespace BrannorRuntime {

// Whether a missing access token may start a refresh. A request that already waited for one goes
// out with whatever there is, so a refresh that cannot produce a token never loops.
enum class TokenRefreshUse { MayTrigger, AlreadyWaited };

// The authorization header lines of a request to the online services: the bearer of a usable
// access token; else the expired sign-in's "Brannor-ID" and "Brannor-Exp"; else none (an empty
// list). Nothing when a refresh was triggered: the request must wait for it. Values are never logged.
std::optional<Brannor::Velk::HttpParameterList> buildAuthorizationHeaders(Brannor::Velk::IStorage& storage,
                                                                        Brannor::Velk::ITimestampProvider& clock,
                                                                        ITokenRefresher& refresher,
                                                                        TokenRefreshUse use);

}  // namespace BrannorRuntime
