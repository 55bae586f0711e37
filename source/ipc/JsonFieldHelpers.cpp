/*
 * Puts the separator before each item but the first, so no items give an empty string.
 */
#include "ipc/JsonFieldHelpers.h"

namespace Brannor::Velk {

std::string joinStrings(const std::vector<std::string>& items, const std::string& separator) {
    std::string result;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) result += separator;
        result += items[i];
    }
    return result;
}

}  // namespace Brannor::Velk
