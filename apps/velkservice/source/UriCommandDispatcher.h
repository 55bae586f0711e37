#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Brannor::Velk {

using UriSegments = std::vector<std::string>;

// The path segments after the scheme: "net-brannor-qorvane://login/?code=x" gives "login" and
// "?code=x". No decoding; never an empty segment.
UriSegments splitUri(const std::string& uri);

// Runs the command named by a redirect URI's first segment.
class UriCommandDispatcher {
public:
    using Handler = std::function<void(const UriSegments&)>;

    // A second registration of a name replaces the first.
    void addCommand(const std::string& name, Handler handler);
    // Whether a handler ran.
    bool dispatch(const std::string& uri);

private:
    std::unordered_map<std::string, Handler> handlers_;
};

}  // namespace Brannor::Velk
