#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace BrannorRuntime {

// The document as one line without indentation; text that is not UTF-8 becomes U+FFFD.
inline std::string compactJson(const nlohmann::json& document) {
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace BrannorRuntime
