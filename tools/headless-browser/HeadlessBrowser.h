#pragma once

#include <string>

namespace Brannor::Velk::HeadlessBrowser {

inline constexpr const char* kAppScheme = "net-brannor-qorvane://";

struct NavigationResult {
    bool ok = false;
    std::string appUri;  // the net-brannor-qorvane:// URI the pages redirected to
    std::string error;   // why no such URI was reached (never holds a query)
};

// Does what a browser and a user who signs in at once would: GETs the URL over HTTPS and follows
// https redirects (at most maxHops) until one points at the app's URI scheme. Certificates are
// verified; caFile, when not empty, is the set of trusted authorities.
NavigationResult followToAppRedirect(const std::string& url, const std::string& caFile, int maxHops = 5);

}  // namespace Brannor::Velk::HeadlessBrowser
