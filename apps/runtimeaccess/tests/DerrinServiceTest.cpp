// The runtime access library against the real service: a product host loads libDerrin.so, the
// library starts Hollin on demand, and Hollin asks the stand-in of the online services.
#include "CorlinTestSupport.h"
#include "HollinProcess.h"
#include "RealServiceHome.h"

#include "foundation/LinuxSingleInstanceLocker.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

// Bounds the wait for one line of the host, not the length of a whole test.
constexpr auto kLimit = 60s;

// The text between the prefix and " thread=" of a host line.
std::string valueOf(const std::string& line, const std::string& prefix) {
    // The last " thread=" is used, so a value that contains that text is not cut short. For
    // "content 1 /a/b thread=other" and the prefix "content 1 ", end is 14 and characters 10 to 13
    // give "/a/b". The caller must know that the line starts with the prefix; only the length is
    // checked here.
    const std::size_t end = line.rfind(" thread=");
    return end == std::string::npos || end < prefix.size() ? std::string() : line.substr(prefix.size(), end - prefix.size());
}

class DerrinServiceTest : public CorlinLibraryTest {
protected:
    // A failed assertion here makes GoogleTest skip the test body, so the tests can use standin
    // without checking it for null.
    void SetUp() override {
        std::string error;
        home = std::make_unique<RealServiceHome>(env, error);
        ASSERT_TRUE(home->standin()) << error;
        standin = home->standin();
    }
    // home was built on env, which the base class holds, so it is torn down here while env still
    // exists.
    ~DerrinServiceTest() override { home.reset(); }

    std::vector<int> servicePids() const { return home->servicePids(); }
    std::string runtimeLogText() const {
        std::string text;
        // The error code turns a folder that does not exist yet into an empty text, which lets
        // waitUntil poll this function.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(env.dataHome() + "/Brannor/Brannor Runtime/Logs", ec))
            text += readFile(entry.path().string());
        return text;
    }
    // Asks for the single-instance lock instead of a process list, so it tells whether some
    // process holds the name, not which one.
    bool serviceRunning() const { return isSingleInstanceLockHeld("Hollin"); }
    void stopServices() { home->stopServices(); }

    std::unique_ptr<RealServiceHome> home;
    // Borrowed from home and valid only as long as home lives.
    StandinProcess* standin = nullptr;
};

TEST_F(DerrinServiceTest, SessionStartsTheServiceAndResultsArriveOnTheDeliveryThread) {
    // Without this precondition the process ids found later would not prove that the library
    // started the service.
    ASSERT_FALSE(serviceRunning());
    const HostRun run = runHost({"create", "both", "Product", "1.0", "content", "1", "version", "1", "wait", "2",
                                 "60000", "sleep", "300", "wait", "3", "0", "end", "release"},
                                false, 120s);
    ASSERT_TRUE(run.has("create ok")) << readHollinLog();
    EXPECT_FALSE(servicePids().empty()) << "the library started the service";
    EXPECT_TRUE(run.has("results 2"));

    const std::vector<std::string> contents = run.starting("content ");
    // The count is asserted, not just expected, because the next lines index the first element.
    ASSERT_EQ(contents.size(), 1u) << readHollinLog();
    ASSERT_EQ(contents[0].rfind("content 1 ", 0), 0u) << contents[0] << "\n" << readHollinLog();
    // " thread=other" is 13 characters long.
    EXPECT_EQ(contents[0].substr(contents[0].size() - 13), " thread=other") << contents[0];
    // The file the service wrote, with what the stand-in served for this product.
    const std::string path = valueOf(contents[0], "content 1 ");
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    // The service has to write below the test's own root, not into the real home of the user who
    // runs the test.
    EXPECT_EQ(path.rfind(env.root(), 0), 0u) << path;
    std::ifstream in(path);
    // With exceptions switched off, broken JSON gives a discarded value. The is_object check then
    // reports it as an ordinary failure.
    const nlohmann::json document = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
    ASSERT_TRUE(document.is_object());
    // The host sends "Brannor" and "Atlas" with capitals, while the served document carries both
    // in lower case.
    EXPECT_EQ(document.value("company", ""), "brannor") << document.dump();
    EXPECT_EQ(document.value("application", ""), "atlas") << document.dump();
    EXPECT_TRUE(fs::is_regular_file(document["banner"].value("image", ""))) << document.dump();

    // One callback with both versions the version service offers for 1.0 (read as 1.0.0).
    const std::vector<std::string> versions = run.starting("version ");
    ASSERT_EQ(versions.size(), 1u);
    const std::string& line = versions[0];
    EXPECT_EQ(line.rfind("version 1.0.1 {", 0), 0u) << line;
    // The closing brace ends the data of the maintenance version and the opening one starts that
    // of the major version, so both arrived in one line and in this order.
    EXPECT_NE(line.find("} 2.0.0 {"), std::string::npos) << line;
    EXPECT_NE(line.find("/products/atlas/linux/1.0.1/download"), std::string::npos) << line;
    EXPECT_NE(line.find("/products/atlas/linux/2.0.0"), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 13), " thread=other") << line;
    EXPECT_TRUE(run.has("release 0"));

    // The path is built from the request's company, application, derivate, version and language.
    // Exactly one hit shows that the single download was not asked for twice.
    EXPECT_EQ(standin->requestsTo("/content/brannor/atlas/pro/7.1/en.json").size(), 1u);
    EXPECT_EQ(standin->requestsTo("/versioncheck/linux/atlas").size(), 1u);
}

TEST_F(DerrinServiceTest, ServiceStoppedBetweenTwoRequestsGivesOneFailureResult) {
    const std::string go = env.root() + "/go";
    auto host = startHost({"create", "both", "Product", "1.0", "content", "1", "wait", "1", "60000", "waitfile", go,
                           "content", "1", "wait", "2", "60000", "sleep", "300", "wait", "3", "0", "end", "release"});
    std::vector<std::string> before;
    // Reads only up to the first wait's result line, so the service is stopped after the first
    // answer and before the second request. A missing line, at the end of output or at the limit,
    // also ends the loop.
    while (std::optional<std::string> line = host->readLine(kLimit)) {
        before.push_back(*line);
        if (line->rfind("results ", 0) == 0) break;
    }
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.back(), "results 1") << readHollinLog();
    stopServices();
    ASSERT_FALSE(serviceRunning());
    // The library notices on the session's thread; the next request comes once it has.
    EXPECT_TRUE(waitUntil(
        [&] { return runtimeLogText().find("Hollin has gone from the session socket") != std::string::npos; }, 30s));
    writeFile(go, "");
    HostRun run = finish(*host);
    // finish returns only the lines not yet read. Putting the earlier ones in front restores the
    // printed order, on which contents[0] and contents[1] depend.
    run.lines.insert(run.lines.begin(), before.begin(), before.end());

    const std::vector<std::string> contents = run.starting("content ");
    ASSERT_EQ(contents.size(), 2u) << readHollinLog();
    EXPECT_EQ(contents[0].rfind("content 1 ", 0), 0u) << contents[0];
    // The whole line is compared, so the failure must also carry an empty value.
    EXPECT_EQ(contents[1], "content 0  thread=other");
    EXPECT_TRUE(run.has("results 2"));
    EXPECT_TRUE(run.starting("version ").empty());
    EXPECT_TRUE(run.has("release 0"));
    EXPECT_NE(runtimeLogText().find("Failed to submit atrion content download request for requestID "),
              std::string::npos);
}

}  // namespace

namespace {

// Adds no behaviour; the separate suite name lets a test filter select or leave out the long
// bursts.
class DerrinServiceLoadTest : public DerrinServiceTest {};

// Bursts from one and from eight threads: every request answered once, none failed, none lost.
TEST_F(DerrinServiceLoadTest, BurstsFromOneAndEightThreadsGetEveryResultOnce) {
    struct Case {
        const char* threads;
        const char* each;
        // Must equal threads times each, as in 8 * 125 = 1000, because the wait and the final
        // counts rely on it.
        int total;
    };
    // Both rounds share one service home, so the log checks of the second round also cover what
    // the first one wrote.
    for (const Case& c : {Case{"1", "300", 300}, Case{"8", "125", 1000}}) {
        const std::string wanted = std::to_string(c.total);
        const HostRun run = runHost({"create", "both", "Product", "1.0", "burst", c.threads, c.each, "version", "wait",
                                     wanted, "90000", "sleep", "300", "wait", std::to_string(c.total + 1), "0", "end",
                                     "release"},
                                    false, 150s);
        ASSERT_TRUE(run.has("create ok")) << readHollinLog();
        EXPECT_TRUE(run.has("results " + wanted)) << c.threads << "\n" << readHollinLog();
        // Each request answered once: with the stand-in's version, or with the installed one where
        // the service's own request to the stand-in timed out on a loaded machine (a service
        // answer, not a failed request).
        EXPECT_EQ(run.starting("version 1.0.1 {").size() + run.starting("version 1.0  ").size(),
                  static_cast<std::size_t>(c.total))
            << c.threads;
        EXPECT_TRUE(run.starting("version     thread=").empty()) << c.threads;  // no failure results
        const std::string log = runtimeLogText();
        EXPECT_EQ(log.find("Failed to submit"), std::string::npos) << c.threads;
        EXPECT_EQ(log.find("No promise found"), std::string::npos) << c.threads;
        EXPECT_EQ(readHollinLog().find("taken for gone"), std::string::npos) << c.threads;
    }
}

TEST_F(DerrinServiceLoadTest, ASlowCallbackDoesNotMakeTheServiceTakeTheSessionForGone) {
    // slow has to follow create, which makes the callback object it changes. At 50 ms each, 300
    // callbacks run one after another take at least 15 s, well within the wait of 90 s.
    const HostRun run = runHost({"create", "both", "Product", "1.0", "slow", "50", "burst", "1", "300", "version", "wait",
                                 "300", "90000", "end", "release"},
                                false, 150s);
    ASSERT_TRUE(run.has("create ok")) << readHollinLog();
    EXPECT_TRUE(run.has("results 300")) << readHollinLog();
    EXPECT_TRUE(run.starting("version     thread=").empty());
    EXPECT_EQ(readHollinLog().find("does not take its results"), std::string::npos) << readHollinLog();
}

}  // namespace
