/*
 * Answers a version check by calculation alone, with no list of releases: the installed version is
 * split into numbers, raised in two ways and joined again. The links are built from the request's
 * own host and path parts, so they lead back to the address the client used.
 */
#include "Routes.h"

#include <string>
#include <vector>

namespace Brannor::Velk::Standin {

namespace {

// "2.1.0" -> {2, 1, 0}; parts that are not numbers count as 0.
std::vector<long> versionParts(const std::string& version) {
    std::vector<long> parts;
    std::size_t start = 0;
    // The <= lets an empty string, or the end after a trailing dot, yield one more part, which
    // counts as 0.
    while (start <= version.size()) {
        const std::size_t dot = version.find('.', start);
        const std::string part = version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        try {
            // stol reads leading digits and ignores the rest, so "3beta" counts as 3. Text without
            // digits and numbers too large for long throw, and become 0.
            parts.push_back(part.empty() ? 0 : std::stol(part));
        } catch (const std::exception&) {
            parts.push_back(0);
        }
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    while (parts.size() < 3) parts.push_back(0);
    // At least three parts, so callers may use front() and back() unchecked; longer versions keep
    // all their parts.
    return parts;
}

std::string joined(const std::vector<long>& parts) {
    std::string text;
    for (const long part : parts) text += (text.empty() ? "" : ".") + std::to_string(part);
    return text;
}

}  // namespace

// The version-check service: for any installed version, a maintenance version with its last part
// raised by one and the next major version, each with its links.
void registerVersionCheckRoutes(StandinServer& server) {
    server.addRoute("GET", "/versioncheck/([^/]+)/([^/]+)", [](const httplib::Request& request, httplib::Response& response) {
        const std::string authority = requestAuthority(request);
        if (!environmentOfHost(authority)) {
            answerJson(response, 404, {{"error", "unknown environment"}});
            return;
        }
        const std::string platform = request.matches[1].str();
        const std::string guid = request.matches[2].str();
        std::vector<long> maintenance = versionParts(request.get_param_value("installedVersion"));
        // "2.1.0" gives 2.1.1 here and 3.0.0 below; "2.1" is padded first and gives the same.
        // Without the parameter the answers are 0.0.1 and 1.0.0.
        ++maintenance.back();
        const std::vector<long> major{versionParts(request.get_param_value("installedVersion")).front() + 1, 0, 0};
        const std::string info = "https://" + authority + "/products/" + guid + "/" + platform;
        answerJson(response, 200,
                   {{"minor",
                     {{"version", joined(maintenance)},
                      {"more-info-link", info + "/" + joined(maintenance)},
                      {"open-pvk-link", info + "/" + joined(maintenance) + "/download"}}},
                    {"major", {{"version", joined(major)}, {"more-info-link", info + "/" + joined(major)}}}});
    });
}

}  // namespace Brannor::Velk::Standin
