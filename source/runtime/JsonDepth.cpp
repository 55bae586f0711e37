/*
 * Measures JSON nesting with an explicit stack, so deep input costs heap memory instead of call
 * stack.
 */
#include "runtime/JsonDepth.h"

#include <utility>
#include <vector>

namespace BrannorRuntime {

bool nestsDeeperThan(const nlohmann::json& document, int limit) {
    std::vector<std::pair<const nlohmann::json*, int>> stack{{&document, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (!node->is_structured()) continue;
        // A bare scalar passes even limit 0; [[1]] reaches level 2, so limit 1 gives true.
        if (depth + 1 > limit) return true;
        for (const auto& child : *node) stack.emplace_back(&child, depth + 1);
    }
    return false;
}

}  // namespace BrannorRuntime
