/*
 * Converts environments between number, name and suffix; unknown numbers and unrecognised text
 * both end up as production, so a misspelt name raises no error and names round-trip only for the
 * three enumerators.
 */
#include "account/EnvironmentType.h"

namespace Brannor::Velk {

std::string environmentTypeName(std::int32_t type) {
    switch (type) {
    case Development: return "development";
    case Staging: return "staging";
    default: return "production";
    }
}

std::int32_t parseEnvironmentType(const std::string& text) {
    if (text == "development") return Development;
    if (text == "staging") return Staging;
    return Production;
}

std::string environmentSuffix(std::int32_t type) {
    switch (type) {
    case Development: return "_dev";
    case Staging: return "_staging";
    default: return {};
    }
}

}  // namespace Brannor::Velk
