/*
 * Reads the version service's JSON answer into a result record. The "minor" and "major" objects
 * are handled independently, so one can be missing or malformed without affecting the other.
 */
#include "runtime/VersionAnswer.h"

#include "runtime/CompactJson.h"

namespace BrannorRuntime {

using nlohmann::json;

namespace {

std::string stringMember(const json& object, const char* name) {
    const auto member = object.find(name);
    // A missing member and one of another type both give an empty string, so get never throws on a
    // type mismatch.
    return member != object.end() && member->is_string() ? member->get<std::string>() : std::string();
}

}  // namespace

std::string versionData(const json& versionObject) {
    json links = json::object();
    for (const char* name : {"more-info-link", "open-pvk-link"}) {
        const auto member = versionObject.find(name);
        if (member != versionObject.end() && member->is_string()) links[name] = *member;
    }
    // Without a usable link the text is empty, not "{}": {"more-info-link": 5} gives "".
    return links.empty() ? std::string() : compactJson(links);
}

void readVersionAnswer(const json& answer, const std::string& installedVersion,
                       Brannor::Velk::VersionCheckResult& result) {
    if (answer.is_object()) {
        if (const auto minor = answer.find("minor"); minor != answer.end() && minor->is_object()) {
            result.maintenanceVersion = stringMember(*minor, "version");
            result.maintenanceVersionData = versionData(*minor);
        }
        if (const auto major = answer.find("major"); major != answer.end() && major->is_object()) {
            result.majorVersion = stringMember(*major, "version");
            result.majorVersionData = versionData(*major);
        }
    }
    // Also covers an answer that is no object and a "minor" without a version; majorVersion gets
    // no such fallback.
    if (result.maintenanceVersion.empty()) result.maintenanceVersion = installedVersion;
}

}  // namespace BrannorRuntime
