#pragma once

#include <nlohmann/json.hpp>

namespace BrannorRuntime {

// Whether arrays and objects nest deeper than limit levels (walked without recursion). Writing such
// a document would recurse once per level.
bool nestsDeeperThan(const nlohmann::json& document, int limit);

}  // namespace BrannorRuntime
