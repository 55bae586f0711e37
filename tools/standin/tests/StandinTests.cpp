#include "StandinProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Handed to posix_spawn, so that the child inherits the variable set just before the spawn.
extern char** environ;

namespace Brannor::Velk::Testing {
namespace {

using namespace std::chrono_literals;

// Returns null after recording a failure, because a fatal gtest assertion cannot be used in a
// function that returns a value. Callers have to check the pointer before using it.
std::unique_ptr<StandinProcess> startStandin() {
    std::string error;
    auto standin = StandinProcess::start(error);
    EXPECT_TRUE(standin) << error;
    return standin;
}

std::unique_ptr<httplib::SSLClient> clientOf(const StandinProcess& standin, int readTimeoutSeconds = 10) {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", standin.port());
    client->set_ca_cert_path(StandinProcess::caFile().c_str());
    client->enable_server_certificate_verification(true);
    client->set_connection_timeout(5);
    client->set_read_timeout(readTimeoutSeconds);
    return client;
}

// Waits for a condition, giving up after a generous time.
template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the deadline is looked at, so it runs at least once, and a
    // slow condition can carry the wait past the limit.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

int threadCount(pid_t pid) {
    int count = 0;
    // Linux lists one entry per thread in this directory; only their number matters, hence the
    // unused variable.
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) ++count;
    return count;
}

// Gone, or a zombie nobody has reaped yet.
bool processEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // last one is searched for. In "12 (a) b) Z 1" the state letter is two characters after it.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

class StandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin_ = startStandin();
        ASSERT_TRUE(standin_);
    }
    StandinProcess& standin() { return *standin_; }

private:
    std::unique_ptr<StandinProcess> standin_;
};

TEST_F(StandinTest, DelayedAnswersEndWithTheirClientAndNeverBlockTheControlInterface) {
    standin().addFault({.path = "/slow", .delayMs = 60000});
    // Taken before any client connects, as the resting level that the thread count must return to.
    const int baseline = threadCount(standin().pid());
    // More held requests than a fixed pool of workers would have.
    std::vector<std::thread> clients;
    for (int i = 0; i < 40; ++i) {
        clients.emplace_back([this] { clientOf(standin(), 2)->Get("/slow"); });
    }
    // A request shows up in the log while its answer is still held back, so this waits until all
    // 40 have arrived before the control calls are timed.
    ASSERT_TRUE(eventually([&] { return standin().requestsTo("/slow").size() == 40; }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(standin().requests());
    EXPECT_NO_THROW(standin().addFault({.path = "/other", .status = 204}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(clientOf(standin())->Get("/other")->status, 204);

    for (auto& client : clients) client.join();  // each gave up after 2 s
    // Waiting at most 30 s, less than the 60 s delay, tells threads that end with their client
    // from threads that sit out the delay. Two extra threads are tolerated.
    EXPECT_TRUE(eventually([&] { return threadCount(standin().pid()) <= baseline + 2; }))
        << threadCount(standin().pid()) << " threads, " << baseline << " at rest";
}

TEST_F(StandinTest, FaultsMatchOnMethodHostPathAndQuery) {
    standin().addFault({.path = "/m", .host = "dev.localhost", .status = 401});
    standin().addFault({.path = "/m", .query = std::string("a=1&b"), .status = 402});
    standin().addFault({.path = "/m", .method = "POST", .status = 403});
    const std::string authority = ":" + std::to_string(standin().port());
    // Each fault is narrowed by a different field, and 404 is what comes back when none matches.
    // "DEV" shows that host names compare without case, "a=1" that a query must match whole, and
    // the POST with "a=2" that a fault without a query accepts any.
    const struct {
        std::string method;
        std::string host;
        std::string target;
        int status;
    } cases[] = {
        {"GET", "DEV.localhost", "/m", 401},
        {"GET", "staging.localhost", "/m", 404},
        {"GET", "127.0.0.1", "/m?a=1&b", 402},
        {"GET", "127.0.0.1", "/m?a=1", 404},
        {"GET", "127.0.0.1", "/m", 404},
        {"POST", "127.0.0.1", "/m?a=2", 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.host + c.target);
        const httplib::Headers headers = {{"Host", c.host + authority}};
        auto client = clientOf(standin());
        const auto result = c.method == "GET" ? client->Get(c.target.c_str(), headers)
                                              : client->Post(c.target.c_str(), headers, "", "text/plain");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
    }
}

TEST_F(StandinTest, ScriptedBodiesAreRepeatedTrickledAndCut) {
    // Ten bytes sent 300000 times make the 3000000 expected below, without passing a body of that
    // size through the control interface.
    standin().addFault({.path = "/big", .status = 200, .body = "0123456789", .bodyRepeat = 300000, .chunked = true});
    standin().addFault({.path = "/slow", .status = 200, .body = "abcdef", .trickleBytes = 2, .trickleIntervalMs = 300});
    standin().addFault({.path = "/cut", .status = 200, .body = "abcdefghij", .cutAfterBytes = 4});
    standin().addFault({.path = "/.well-known/jwks.json", .cutAfterBytes = 3});  // the real answer, cut

    const auto big = clientOf(standin())->Get("/big");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->body.size(), 3000000u);
    EXPECT_EQ(big->body.substr(2999990), "0123456789");
    EXPECT_FALSE(big->has_header("Content-Length"));

    // Between a prefix and a suffix, trickled in pieces that straddle them.
    standin().addFault({.path = "/framed", .status = 200, .body = "xyz", .bodyRepeat = 3, .bodyPrefix = "[\"",
                        .bodySuffix = "\"]", .trickleBytes = 4});
    // The 13 bytes go out in pieces of 4, 4, 4 and 1: the first joins the prefix to "xy", the
    // third joins "xyz" to the first byte of the suffix.
    const auto framed = clientOf(standin())->Get("/framed");
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->body, "[\"xyzxyzxyz\"]");

    const auto start = std::chrono::steady_clock::now();
    const auto slow = clientOf(standin())->Get("/slow");
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->body, "abcdef");
    // Six bytes in pieces of two need two pauses of 300 ms, 600 ms in all; the bound leaves 50 ms
    // of tolerance.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 550ms);  // two pauses between three pieces

    for (const char* path : {"/cut", "/.well-known/jwks.json"}) {
        std::string received;
        // The receiver keeps the bytes that arrive before the cut, and returns true throughout so
        // that a failed result cannot come from the receiver cancelling.
        const auto cut = clientOf(standin())->Get(path, [&](const char* data, std::size_t length) {
            received.append(data, length);
            return true;
        });
        EXPECT_FALSE(cut) << path << " ended as a whole answer";
        // An upper bound that covers both cuts, at 4 and at 3 bytes; fewer may be delivered before
        // the connection ends.
        EXPECT_LE(received.size(), 4u) << path;
    }
}

TEST_F(StandinTest, RequestLogKeepsEveryByteAndStampsTheTime) {
    // The length is given because the body holds a zero byte, at which a plain C string would end.
    // The bytes are not valid UTF-8, so a log that passed them on as plain text would damage them.
    const std::string body("\xff\xfe\0a\xc3", 5);
    const std::string value("caf\xe9");
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    // The clock stands still from here, which allows exact comparisons below: 1700000000 for the
    // first request and, 90 seconds further, 1700000090 for the second. The arrival time in
    // milliseconds must still follow the system clock.
    standin().setClock(1700000000);
    ASSERT_TRUE(clientOf(standin())->Post("/record", {{"X-Latin", value}}, body, "application/octet-stream"));
    standin().advanceClock(90);
    ASSERT_TRUE(clientOf(standin())->Post("/record", body, "text/plain"));
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();

    const auto requests = standin().requestsTo("/record");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[0].header("X-Latin"), value);
    EXPECT_EQ(requests[1].body, body);
    EXPECT_EQ(requests[0].clockSeconds, 1700000000);
    EXPECT_EQ(requests[1].clockSeconds, 1700000090);
    for (const auto& request : requests) {
        EXPECT_GE(request.timeMs, before);
        EXPECT_LE(request.timeMs, after);
    }
    // Equality is allowed, as both requests may arrive within the same millisecond.
    EXPECT_LE(requests[0].timeMs, requests[1].timeMs);
}

TEST_F(StandinTest, ClockStandsRunsAndResets) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(standin().clockNow(), now, 5);
    standin().setClock(1000);
    EXPECT_EQ(standin().clockNow(), 1000);
    standin().advanceClock(-1);
    EXPECT_EQ(standin().clockNow(), 999);
    // A running clock moves between the call and the check, so from here on values are compared
    // within 5 seconds; advancing by 3600 then gives about 8600.
    standin().setClock(5000, true);
    EXPECT_NEAR(standin().clockNow(), 5000, 5);
    standin().advanceClock(3600);
    EXPECT_NEAR(standin().clockNow(), 8600, 5);
    standin().resetClock();
    EXPECT_NEAR(standin().clockNow(), now, 5);
    // Sent directly, because setClock only takes a number and could not produce this malformed
    // value.
    const auto bad = clientOf(standin())->Post("/_control/clock", R"({"now":"soon"})", "application/json");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
}

TEST_F(StandinTest, OpenIdDocumentNamesAKeySetThatIsServed) {
    const httplib::Headers host = {{"Host", "prod.localhost:" + std::to_string(standin().port())}};
    const auto document = clientOf(standin())->Get("/oidc/.well-known/openid-configuration", host);
    ASSERT_TRUE(document);
    const auto jwksUri = nlohmann::json::parse(document->body).at("jwks_uri").get<std::string>();
    const std::string prefix = "https://prod.localhost:" + std::to_string(standin().port());
    ASSERT_EQ(jwksUri.rfind(prefix, 0), 0u) << jwksUri;
    const auto keys = clientOf(standin())->Get(jwksUri.substr(prefix.size()).c_str(), host);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->status, 200);
    EXPECT_EQ(nlohmann::json::parse(keys->body), (nlohmann::json{{"keys", nlohmann::json::array()}}));
}

TEST(StandinLifetime, OutlivesTheThreadThatStartedIt) {
    std::unique_ptr<StandinProcess> standin;
    std::thread([&] { standin = startStandin(); }).join();
    ASSERT_TRUE(standin);
    std::this_thread::sleep_for(300ms);  // time for a signal tied to that thread to arrive
    EXPECT_NO_THROW(standin->requests());
}

// Run as a child of the next test: starts a stand-in from a helper thread, tells its pid and ends
// without stopping it, as a crashed test process would.
TEST(StandinLifetime, HelperThatLeavesItsStandinBehind) {
    // Without the variable, as in an ordinary run of the whole suite, there is no parent waiting
    // for a pid, so the test skips itself.
    const char* pidFile = std::getenv("VELK_STANDIN_LEFT_BEHIND_PID_FILE");
    if (!pidFile) GTEST_SKIP() << "run by EndsWithTheProcessThatStartedIt";
    std::unique_ptr<StandinProcess> standin;
    std::thread([&] { standin = startStandin(); }).join();
    if (!standin) std::_Exit(1);
    {
        // The inner block closes the stream, and so writes out the pid, before the rename; _Exit
        // flushes nothing.
        std::ofstream out(std::string(pidFile) + ".tmp");
        out << standin->pid() << "\n";
    }
    std::filesystem::rename(std::string(pidFile) + ".tmp", pidFile);
    std::_Exit(0);
}

TEST(StandinLifetime, EndsWithTheProcessThatStartedIt) {
    // The pid in the name keeps test runs that overlap from sharing a folder.
    const auto folder = std::filesystem::temp_directory_path() / ("velk-standin-life-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string pidFile = (folder / "pid").string();
    ::setenv("VELK_STANDIN_LEFT_BEHIND_PID_FILE", pidFile.c_str(), 1);
    // The child is this same test binary, with the filter limiting it to the helper test.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=StandinLifetime.HelperThatLeavesItsStandinBehind";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ), 0);
    ::unsetenv("VELK_STANDIN_LEFT_BEHIND_PID_FILE");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    pid_t standin = -1;
    std::ifstream(pidFile) >> standin;
    std::filesystem::remove_all(folder);
    // Guards the kill below too: a pid of 0 or -1 would address a group of processes or nearly all
    // of them.
    ASSERT_GT(standin, 0);
    const bool ended = eventually([&] { return processEnded(standin); });
    if (!ended) ::kill(standin, SIGKILL);
    EXPECT_TRUE(ended) << "the stand-in outlived the process that started it";
}

}  // namespace
}  // namespace Brannor::Velk::Testing
