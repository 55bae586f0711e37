/*
 * Joins hosts fixed at build time to page paths; opening the result is left to the caller.
 */
#include "AccountPages.h"

namespace Brannor::Velk {

std::string accountPageUrl(std::int32_t environment) {
    switch (environment) {
        case 2: return std::string(VELK_ACCOUNT_URL_PRODUCTION) + "/";
        case 1: return std::string(VELK_ACCOUNT_URL_STAGING) + "/";
        case 0: return std::string(VELK_ACCOUNT_URL_DEVELOPMENT) + "/";
        // GuiClient::openAccountPage relies on this empty result to skip launching.
        default: return {};
    }
}

std::string accountCreationPageUrl() { return std::string(VELK_MAKER_WEBSITE_URL) + "/brannorid"; }

}  // namespace Brannor::Velk
