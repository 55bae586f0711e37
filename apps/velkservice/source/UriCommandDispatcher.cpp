/*
 * Cuts a redirect URI into segments and runs the handler registered under the first one. The
 * handler gets all segments, its own name included.
 */
#include "UriCommandDispatcher.h"

#include "ipc/service/UriForLog.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

UriSegments splitUri(const std::string& uri) {
    std::string::size_type start = std::string::npos;
    if (auto at = uri.find("://"); at != std::string::npos)
        start = at + 3;
    else if (at = uri.find(":/"); at != std::string::npos)
        start = at + 2;
    else if (at = uri.find(':'); at != std::string::npos)
        start = at + 1;
    if (start == std::string::npos || start >= uri.size()) return {};

    UriSegments segments;
    std::string::size_type begin = start;
    while (begin <= uri.size()) {
        const std::string::size_type end = uri.find('/', begin);
        const std::string::size_type stop = end == std::string::npos ? uri.size() : end;
        if (stop > begin) segments.push_back(uri.substr(begin, stop - begin));
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return segments;
}

void UriCommandDispatcher::addCommand(const std::string& name, Handler handler) {
    handlers_[name] = std::move(handler);
}

bool UriCommandDispatcher::dispatch(const std::string& uri) {
    const UriSegments segments = splitUri(uri);
    if (segments.empty()) {
        spdlog::warn("Empty URI segments for: {}", uriForLog(uri));
        return false;
    }
    // The first segment of "login?code=..." would carry the code: logged without its query.
    spdlog::info("Handling redirect URI command: {}", uriForLog(segments.front()));
    // The whole segment has to match: "login?code=x" does not find a handler named "login".
    const auto handler = handlers_.find(segments.front());
    if (handler == handlers_.end()) {
        spdlog::debug("No handler found for command: {}", uriForLog(segments.front()));
        return false;
    }
    // A copy: the handler may replace itself.
    const Handler run = handler->second;
    run(segments);
    return true;
}

}  // namespace Brannor::Velk
