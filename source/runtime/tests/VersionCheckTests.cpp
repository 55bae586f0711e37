#include "RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Brannor::Velk::Testing {
namespace {

namespace fs = std::filesystem;

using VersionCheckTest = RuntimeServiceTest;

constexpr const char* kVersionPath = "/versioncheck/linux/5e2a9c1d-synth";

TEST_F(VersionCheckTest, AnswersFromTheVersionService) {
    // Signing in first is what gives the request its Authorization header, checked below.
    signIn("access-3");
    LogCapture log;
    const VersionCheckResult result = checkVersion(versionRequest(5, "2.1.0"));
    const std::string links = "https://dev.localhost:" + std::to_string(standin().port()) +
                              "/products/5e2a9c1d-synth/linux/";
    EXPECT_EQ(result.requestID, 5);
    EXPECT_EQ(result.maintenanceVersion, "2.1.1");
    // The links travel as JSON text inside a string. Building the expected text with dump() gives
    // the same sorted keys and spacing, so plain string comparison works.
    EXPECT_EQ(result.maintenanceVersionData, nlohmann::json({{"more-info-link", links + "2.1.1"},
                                                             {"open-pvk-link", links + "2.1.1/download"}})
                                                 .dump());
    EXPECT_EQ(result.majorVersion, "3.0.0");
    EXPECT_EQ(result.majorVersionData, nlohmann::json({{"more-info-link", links + "3.0.0"}}).dump());
    ASSERT_EQ(versionGets().size(), 1u);
    EXPECT_EQ(versionGets()[0].target, std::string(kVersionPath) + "?installedVersion=2.1.0");
    EXPECT_EQ(versionGets()[0].header("Authorization"), "Bearer access-3");
    EXPECT_TRUE(log.contains(spdlog::level::info,
                             "Version check requested for: guid: 5e2a9c1d-synth platform: linux installedVersion: 2.1.0"));
    EXPECT_TRUE(log.contains(spdlog::level::info, "Checking if update available for: linux 2.1.0 5e2a9c1d-synth"));
    EXPECT_TRUE(log.anyLineContains("Version checker json:\n{"));
    EXPECT_TRUE(log.contains(spdlog::level::info,
                             "Notifying client with senderID " + std::string(kClientAddress) + " of version check result."));
}

// Each field is judged on its own. A version counts only as non-empty text, and a link only as
// text; unknown keys are left out. So a minor version given as the number 2.2 falls back to the
// installed 2.1.0, while its link "m" is kept. A missing major version stays empty, as there is no
// installed value to fall back to. With status 500 the body is ignored, even if it holds a
// readable version.
TEST_F(VersionCheckTest, AnswersOfEveryShapeGiveThePartsThatCanBeRead) {
    const struct {
        const char* name;
        int status;
        std::string body;
        VersionCheckResult expected;  // requestID filled in below
    } cases[] = {
        {"both parts", 200,
         R"({"minor":{"version":"2.1.5","more-info-link":"m","open-pvk-link":"p","x":1},"major":{"version":"3.0.0","open-pvk-link":"q"}})",
         {0, "2.1.5", R"({"more-info-link":"m","open-pvk-link":"p"})", "3.0.0", R"({"open-pvk-link":"q"})"}},
        {"only major", 200, R"({"major":{"version":"3.0.0"}})", {0, "2.1.0", "", "3.0.0", ""}},
        {"version is a number", 200, R"({"minor":{"version":2.2,"more-info-link":"m"}})",
         {0, "2.1.0", R"({"more-info-link":"m"})", "", ""}},
        {"version is empty", 200, R"({"minor":{"version":""},"major":{"version":""}})", {0, "2.1.0", "", "", ""}},
        {"link is not text", 200, R"({"minor":{"version":"2.1.1","more-info-link":5,"open-pvk-link":"p"},"major":{"more-info-link":[1]}})",
         {0, "2.1.1", R"({"open-pvk-link":"p"})", "", ""}},
        {"parts of the wrong type", 200, R"({"minor":"2.9","major":["3.0"]})", {0, "2.1.0", "", "", ""}},
        {"answer is an array", 200, R"([{"minor":{"version":"9"}}])", {0, "2.1.0", "", "", ""}},
        {"not JSON", 200, "<html>", {0, "2.1.0", "", "", ""}},
        {"server error", 500, R"({"minor":{"version":"9.9.9"}})", {0, "2.1.0", "", "", ""}},
        {"not found", 404, "", {0, "2.1.0", "", "", ""}},
    };
    int requestID = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the scripted answer of an earlier case could still be served for the same
        // path.
        standin().clearFaults();
        addFault({.path = kVersionPath, .status = c.status, .body = c.body});
        LogCapture log;
        VersionCheckResult expected = c.expected;
        // The table leaves the request ID at 0; the real one is filled in so that whole results
        // can be compared.
        expected.requestID = ++requestID;
        EXPECT_EQ(checkVersion(versionRequest(requestID, "2.1.0")), expected);
        if (c.status != 200) {
            EXPECT_TRUE(log.anyLineContains("warning|Version check request failed: ERROR: HTTP failure: "));
        }
        // Text that does not parse is reported as an error and is not logged as an answer.
        if (c.body == "<html>") {
            EXPECT_TRUE(log.anyLineContains("error|json parse error: "));
            EXPECT_FALSE(log.anyLineContains("Version checker json:"));
        }
    }
}

// The cases stop the check at three successive points: before any request, while the service's URL
// is fetched, and during the check itself.
TEST_F(VersionCheckTest, WithoutTheServiceTheInstalledVersionIsTheLatest) {
    const struct {
        const char* name;
        std::function<void(VersionCheckTest&)> arrange;
        const char* logLine;
    } cases[] = {
        {"offline", [](VersionCheckTest& t) { t.setOffline(true); },
         "warning|No internet connection: Returning installed version as latest"},
        {"URL not resolved", [](VersionCheckTest& t) { t.addFault({.path = "/rest/velk-client-version-check", .status = 500}); },
         "warning|Fetching version check url failed: ERROR: HTTP failure: 500"},
        {"connection dropped", [](VersionCheckTest& t) { t.addFault({.path = kVersionPath, .drop = true}); },
         "warning|Version check request failed: "},
    };
    int requestID = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new service starts each case with nothing in memory from the one before, so the URL
        // case cannot pass on an address fetched earlier.
        restartService();
        standin().clearFaults();
        standin().clearRequests();
        c.arrange(*this);
        LogCapture log;
        ++requestID;
        // 4.0.1 differs from the 2.1.0 used elsewhere, which shows that the answer repeats the
        // version in the request and not a fixed one.
        EXPECT_EQ(checkVersion(versionRequest(requestID, "4.0.1")), (VersionCheckResult{requestID, "4.0.1", "", "", ""}));
        // The marker is a file and outlives restartService, so it is removed here or the later
        // cases would be offline too.
        setOffline(false);
        EXPECT_TRUE(log.anyLineContains(c.logLine)) << log.text();
        // A failed check must not leave a request open.
        EXPECT_TRUE(service().isIdle());
    }
}

// Each value is encoded as a whole, so it stays one path segment or one query value. The slashes
// in "id/../x?y#z" become %2F and cannot climb to another path, and the "&" in "1.0&beta=1"
// becomes %26 and adds no second parameter.
TEST_F(VersionCheckTest, ProductValuesArePercentEncodedInTheUrl) {
    VersionCheckRequest request = versionRequest(1, "1.0&beta=1");
    request.platform = "lin ux";
    request.value = "id/../x?y#z";
    checkVersion(request);
    ASSERT_EQ(standin().requestsTo("/versioncheck/lin%20ux/id%2F..%2Fx%3Fy%23z").size(), 1u);
    EXPECT_EQ(standin().requestsTo("/versioncheck/lin%20ux/id%2F..%2Fx%3Fy%23z")[0].query,
              "installedVersion=1.0%26beta%3D1");
}

TEST_F(VersionCheckTest, SimulationFileReplacesTheService) {
    // The file is written straight into this folder, so the folder has to exist first.
    fs::create_directories(appFolder());
    const struct {
        const char* name;
        std::string file;
        VersionCheckResult expected;
    } cases[] = {
        {"answer", R"({"minor":{"version":"2.2.0","more-info-link":"local"},"major":{"version":"5.0"}})",
         {0, "2.2.0", R"({"more-info-link":"local"})", "5.0", ""}},
        {"unreadable", "{broken", {0, "2.1.0", "", "", ""}},
    };
    int requestID = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is replaced while the same service keeps running, and the next request must
        // already follow the new text. The second case would otherwise still give 2.2.0.
        writeFile(appFolder() + "/versioncheck.json", c.file);
        VersionCheckResult expected = c.expected;
        expected.requestID = ++requestID;
        EXPECT_EQ(checkVersion(versionRequest(requestID)), expected);
    }
    // An unreadable file does not send the service to the network either: neither the check nor
    // the lookup of its URL was requested.
    EXPECT_TRUE(versionGets().empty());
    EXPECT_TRUE(standin().requestsTo("/rest/velk-client-version-check").empty());
}

}  // namespace
}  // namespace Brannor::Velk::Testing
