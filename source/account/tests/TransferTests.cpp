#include "AccountTestSupport.h"
#include "LogCapture.h"
#include "RecordingWakeup.h"
#include "account/CurlErrorCategory.h"
#include "account/LibCurlTransfer.h"
#include "foundation/VelkErrorCategory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <mutex>
#include <optional>

#include <chrono>
#include <thread>
#include <vector>

namespace Brannor::Velk {
namespace {

using Testing::LogCapture;
using Testing::StandinFault;
using Testing::StandinTest;
using namespace std::chrono_literals;

class TransferTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        transfer_.emplace();  // after the host overrides are set
        ASSERT_FALSE(transfer_->initialiseTransfer("Hollin").failed());
    }
    // Waits on the future, so the request is over when this returns and the server's record of it
    // can be read at once. It leaves the request kind at its default, which brings the document
    // bounds with it.
    HttpGetResult get(const std::string& target, const HttpParameterList& query = {}, const HttpParameterList& headers = {}) {
        return transfer_->requestHttpGetAsync(url(target), query, headers).get();
    }
    void fault(StandinFault f) { standin().addFault(f); }

    std::optional<LibCurlTransfer> transfer_;
};

// Uses the steady clock, so a change of the system time during a test cannot distort the measured
// span.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// For a GET, 200 is the success status; 204 and 301 fail just as 404 and 500 do. The error message
// is the status, followed by a space and the body if there is one. When no HTTP answer arrives the
// status is 0, the message is "0", and the libcurl text appears in the log instead.
TEST_F(TransferTest, GetOutcomesMapToResultCodes) {
    fault({.path = "/ok", .status = 200, .body = "hello"});
    fault({.path = "/missing", .status = 404, .body = "not found", .contentType = "text/plain"});
    fault({.path = "/moved", .status = 301, .headers = {{"Location", url("/ok")}}});
    fault({.path = "/broken", .status = 500, .body = R"({"e":1})"});
    fault({.path = "/nocontent", .status = 204});
    fault({.path = "/drop", .drop = true});
    // Scheme, address and port without a path: the expected status lines name the server this way.
    const std::string host = "https://127.0.0.1:" + std::to_string(standin().port());
    const struct {
        std::string url;
        int value;
        // Null in the success row, where the category is left unchecked.
        const std::error_category* category;
        std::string message;
        std::string body;
        std::string logLine;
        int status;
    } cases[] = {
        {url("/ok"), 0, nullptr, "", "hello", "", 200},
        {url("/missing"), 14, &velkErrorCategory(), "404 not found", "not found", "Http GET status code from " + host + ": 404", 404},
        {url("/moved"), 14, &velkErrorCategory(), "301", "", "Http GET status code from " + host + ": 301", 301},
        {url("/broken"), 14, &velkErrorCategory(), R"(500 {"e":1})", R"({"e":1})", ": 500", 500},
        {url("/nocontent"), 14, &velkErrorCategory(), "204", "", ": 204", 204},
        {url("/drop"), 14, &velkErrorCategory(), "0", "", "Request http GET not OK: ", 0},
        {"https://127.0.0.1:1/closed", 14, &velkErrorCategory(), "0", "", "Request http GET not OK: Couldn't connect", 0},
        {"http://127.0.0.1:" + std::to_string(standin().port()) + "/ok", 14, &velkErrorCategory(), "0", "", "not OK", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // A capture per case, so the START and END lines found below belong to this request and
        // not to an earlier one.
        LogCapture log(spdlog::level::info);
        const auto result = transfer_->requestHttpGetAsync(c.url).get();
        EXPECT_EQ(result.error.value, c.value);
        if (c.category) {
            EXPECT_EQ(result.error.category, c.category);
        }
        EXPECT_EQ(result.error.message, c.message);
        EXPECT_EQ(result.body, c.body);
        EXPECT_EQ(result.httpStatus, c.status);
        EXPECT_TRUE(log.anyLineContains("requestHttpGetSynchronous --- START"));
        EXPECT_TRUE(log.anyLineContains("requestHttpGetSynchronous --- END: duration "));
        if (!c.logLine.empty()) {
            EXPECT_TRUE(log.anyLineContains(c.logLine)) << log.text();
        }
        EXPECT_FALSE(log.anyLineContains("/missing")) << "paths stay out of the status line";
    }
    // The redirect was not followed.
    EXPECT_EQ(standin().requestsTo("/ok").size(), 1u);

    // The length is given because the bytes include NUL, which would otherwise end the string at
    // "\x89PNG". The binary GET has to return all 8 bytes.
    const std::string bytes("\x89PNG\0\xff\x00z", 8);
    fault({.path = "/image.png", .status = 200, .body = bytes, .contentType = "image/png"});
    const auto image = transfer_->requestHttpGetBinaryAsync(url("/image.png")).get();
    EXPECT_FALSE(image.error.failed());
    EXPECT_EQ(std::string(image.body.begin(), image.body.end()), bytes);
}

TEST_F(TransferTest, QueryAndHeadersReachTheServerAsBuilt) {
    fault({.path = "/q", .status = 200, .body = "{}"});
    ASSERT_FALSE(get("/q", {{"a", ""}, {"b", "x y"}, {"c", "\xc3\xbc&="}}, {{"X-One", "1"}, {"Accept", ""}}).error.failed());
    ASSERT_FALSE(get("/q").error.failed());

    const auto requests = standin().requestsTo("/q");
    ASSERT_EQ(requests.size(), 2u);
    // Parameters keep their order, an empty value is sent as the bare name without "=", and a
    // space becomes %20 rather than "+". The two UTF-8 bytes of the third value are escaped one by
    // one, and its "&" and "=" are escaped so that they cannot split the parameter.
    EXPECT_EQ(requests[0].query, "a&b=x%20y&c=%C3%BC%26%3D");
    EXPECT_EQ(requests[0].header("X-One"), "1");
    // An empty value suppresses the header altogether; libcurl would otherwise add an Accept
    // header of its own.
    EXPECT_FALSE(requests[0].hasHeader("Accept"));
    // rfind with position 0 tests for a prefix. What follows depends on the machine and is left
    // open.
    EXPECT_EQ(requests[0].header("User-Agent").rfind("Hollin/1.8.1.1383 ({\"OSName\":\"Linux ", 0), 0u)
        << requests[0].header("User-Agent");
    // With no parameters the URL gets no question mark either, which is more than an empty query.
    EXPECT_FALSE(requests[1].hasQuery);
}

// A POST treats any HTTP answer as success, so the caller must look at httpStatus and the body to
// notice a refusal such as this 401. A GET would turn the same answer into code 14.
TEST_F(TransferTest, PostSendsTheFormAndReturnsAnyAnswer) {
    fault({.path = "/token", .status = 401, .body = R"({"error":"invalid_grant"})"});
    const auto result = transfer_->requestHttpPost(
        url("/token"), {{"grant_type", "authorization_code"}, {"code", "a b"}, {"redirect_uri", "net-brannor-qorvane://login"}},
        {{"X-H", "v"}});
    EXPECT_FALSE(result.error.failed());
    EXPECT_EQ(result.body, R"({"error":"invalid_grant"})");
    EXPECT_EQ(result.httpStatus, 401);

    const auto requests = standin().requestsTo("/token");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // Form values are escaped like query values: the space becomes %20, and "://" becomes
    // %3A%2F%2F.
    EXPECT_EQ(requests[0].body, "grant_type=authorization_code&code=a%20b&redirect_uri=net-brannor-qorvane%3A%2F%2Flogin");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].header("X-H"), "v");

    fault({.path = "/nul", .status = 200, .body = std::string("ab\0cd", 5)});
    // The POST body ends at the first NUL, so of the five bytes "ab\0cd" two come back. The binary
    // GET keeps such bytes.
    EXPECT_EQ(transfer_->requestHttpPost(url("/nul"), {}, {}).body, "ab");
    const auto refused = transfer_->requestHttpPost("https://127.0.0.1:1/token", {}, {});
    // 7 is libcurl's code for a failed connection. The GET to the same closed port reports 14 with
    // the message "0".
    EXPECT_EQ(refused.error.value, 7);
    EXPECT_EQ(refused.error.category, &curlErrorCategory());
}

// A certificate that cannot be verified gives 13 for GET and POST alike, apart from the codes for
// other connection failures. An extra CA file that cannot be read must not loosen the check: it
// ends in the same refusal as having no extra file.
TEST_F(TransferTest, UntrustedServerCertificateGivesCode13) {
    TransferOptions withoutTestCa;
    // Turning the host settings off keeps this transfer from picking up the test CA that the
    // fixture's transfer trusts.
    withoutTestCa.useHostSettings = false;
    TransferOptions unreadableCa;
    unreadableCa.useHostSettings = false;
    unreadableCa.extraCaFile = environment_.root() + "/missing-ca.pem";
    // A FIFO in the file's place is refused, never waited on.
    TransferOptions fifoCa;
    fifoCa.useHostSettings = false;
    fifoCa.extraCaFile = environment_.root() + "/fifo-ca.pem";
    // Opening a FIFO for reading normally blocks until a writer appears. None ever does here, so a
    // plain open would hang the test.
    ASSERT_EQ(::mkfifo(fifoCa.extraCaFile.c_str(), 0600), 0);
    for (auto* options : {&withoutTestCa, &unreadableCa, &fifoCa}) {
        LibCurlTransfer strict(*options);
        ASSERT_FALSE(strict.initialiseTransfer("Hollin").failed());
        const auto get = strict.requestHttpGetAsync(url("/.well-known/jwks.json")).get();
        EXPECT_EQ(get.error.value, 13);
        EXPECT_EQ(get.error.category, &velkErrorCategory());
        EXPECT_EQ(get.body, "");
        const auto post = strict.requestHttpPost(url("/token"), {{"a", "b"}}, {});
        EXPECT_EQ(post.error.value, 13);
        EXPECT_EQ(post.error.category, &velkErrorCategory());
    }
    // The handshake fails before any HTTP is sent, so the form of the POST has not left the client
    // either.
    EXPECT_TRUE(standin().requests().empty());
}

// The certificates are read once per transfer and shared by every request: rounds of requests side
// by side, on many threads, keep the verdict of the first.
TEST_F(TransferTest, SharedTrustStoreKeepsItsVerdictAcrossRequestsAndThreads) {
    fault({.path = "/img", .status = 200, .body = "png", .contentType = "image/png"});
    TransferOptions withoutTestCa;
    withoutTestCa.useHostSettings = false;
    TransferOptions unreadableCa;
    unreadableCa.useHostSettings = false;
    unreadableCa.extraCaFile = environment_.root() + "/missing-ca.pem";
    const struct {
        const char* name;
        // Null stands for a transfer from the strict array below; the first row uses the fixture's
        // own.
        LibCurlTransfer* transfer;
        bool trusted;
        std::size_t readFailures;  // logged once per transfer, not once per request
    } cases[] = {
        {"stand-in CA trusted", &*transfer_, true, 0},
        {"system CAs only", nullptr, false, 0},
        {"unreadable extra CA file", nullptr, false, 1},
    };
    // The order has to match the second and third rows of the table, as the loop pairs them by
    // index.
    std::optional<LibCurlTransfer> strict[2];
    strict[0].emplace(withoutTestCa);
    strict[1].emplace(unreadableCa);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // Row 0 brings its own transfer, so row 1 takes strict[0] and row 2 takes strict[1]. A new
        // row without a transfer needs a further entry in strict.
        LibCurlTransfer& transfer = c.transfer ? *c.transfer : *strict[i - 1];
        ASSERT_FALSE(transfer.initialiseTransfer("Hollin").failed());
        // The count at the end of the pass is per transfer, so requests of the previous row must
        // be gone.
        standin().clearRequests();
        LogCapture log(spdlog::level::info);
        for (int round = 0; round < 3; ++round) {
            std::vector<std::future<HttpGetBinaryResult>> pending;
            for (int n = 0; n < 12; ++n) {
                pending.push_back(transfer.requestHttpGetBinaryAsync(url("/img"), HttpRequestKind::Content));
            }
            // Sent while the twelve GETs may still be running, so both kinds of request use the
            // shared certificates at the same time. No answer is registered for this path, which
            // does not matter: a POST succeeds with any HTTP answer.
            const auto post = transfer.requestHttpPost(url("/token"), {{"a", "b"}}, {});
            EXPECT_EQ(post.error.value, c.trusted ? 0 : 13);
            for (auto& future : pending) {
                const auto result = future.get();
                if (c.trusted) {
                    EXPECT_FALSE(result.error.failed()) << result.error.toString();
                    EXPECT_EQ(std::string(result.body.begin(), result.body.end()), "png");
                } else {
                    EXPECT_EQ(result.error.value, 13);
                    EXPECT_EQ(result.error.category, &velkErrorCategory());
                    EXPECT_TRUE(result.body.empty());
                }
            }
        }
        // Three rounds of twelve GETs and one POST make 39 requests. An untrusted server sees none
        // of them.
        EXPECT_EQ(standin().requests().size(), c.trusted ? 39u : 0u);
        EXPECT_EQ(log.countContaining("Trusted certificates could not be read"), c.readFailures) << log.text();
    }
}

TEST_F(TransferTest, NoInternetMarkerAnswersWithoutARequest) {
    // The file is empty; its presence is what counts.
    Testing::writeFile(environment_.dataHome() + "/Brannor/Qorvane/nointernet", "");
    LibCurlTransfer fresh;  // also before initialisation
    LogCapture log(spdlog::level::info);
    const auto getResult = fresh.requestHttpGetAsync(url("/ok")).get();
    const auto binary = fresh.requestHttpGetBinaryAsync(url("/ok")).get();
    const auto post = fresh.requestHttpPost(url("/token"), {}, {});
    for (const ErrorCode* error : {&getResult.error, &binary.error, &post.error}) {
        // 6 is libcurl's code for a host that could not be resolved. GET and POST agree on it
        // here, unlike for a real connection failure, where the GET reports 14.
        EXPECT_EQ(error->value, 6);
        EXPECT_EQ(error->category, &curlErrorCategory());
        EXPECT_EQ(error->message, "");
    }
    // This transfer was initialised before the marker was written, so the marker takes effect
    // without a restart.
    EXPECT_FALSE(transfer_->checkInternetConnection());
    EXPECT_TRUE(standin().requests().empty());
    // The short cut still writes START and END in pairs. Being offline by marker is not logged as
    // an error, and the connection check stops after its opening line.
    EXPECT_EQ(log.countContaining("--- START"), 2u);
    EXPECT_EQ(log.countContaining("--- END"), 2u);
    EXPECT_TRUE(log.anyLineContains("Checking internet connection"));
    EXPECT_FALSE(log.anyLineContains("Internet connection status"));
    EXPECT_FALSE(log.anyLineContains("error|"));
}

// A wake-up must come after the result is in its future, or the loop would look, find nothing and
// go back to sleep. At each raise the callback counts the futures that are ready and compares them
// with the raises so far.
TEST_F(TransferTest, EveryGetIsReadyWhenItWakesTheLoop) {
    fault({.path = "/ok", .status = 200, .body = "hello"});
    fault({.path = "/slow", .status = 200, .body = "late", .delayMs = 200});
    fault({.path = "/image.png", .status = 200, .body = "png", .contentType = "image/png"});
    // The futures as the loop holds them; each raise looks at all of them the moment it comes.
    std::mutex mutex;
    std::vector<std::future<HttpGetResult>> gets;
    std::optional<std::future<HttpGetBinaryResult>> image;
    // Waiting for zero seconds polls the future without blocking the thread that raised.
    auto ready = [](const auto& future) { return future.wait_for(0s) == std::future_status::ready; };
    std::size_t raisesSeen = 0;
    // Declared after the state it captures and before the transfer that raises it, so that it
    // outlives the transfer's requests.
    Testing::RecordingWakeup wakeup([&] {
        std::lock_guard lock(mutex);
        const auto count = std::count_if(gets.begin(), gets.end(), ready) + (image && ready(*image) ? 1 : 0);
        // At least, not exactly: another request may have stored its result without having raised
        // yet. Two ready results at the first raise give 2 >= 1. A raise that came ahead of its
        // own result could leave the count one short.
        return static_cast<std::size_t>(count) >= ++raisesSeen;
    });
    std::optional<LibCurlTransfer> woken;
    woken.emplace(TransferOptions{}, wakeup);
    ASSERT_FALSE(woken->initialiseTransfer("Hollin").failed());
    {
        // Held until all four futures are stored. A request that finishes early blocks in the
        // callback meanwhile, instead of missing a future that has not been added yet.
        std::lock_guard lock(mutex);
        gets.push_back(woken->requestHttpGetAsync(url("/slow")));
        gets.push_back(woken->requestHttpGetAsync(url("/ok"), {}, {}, HttpRequestKind::Content));
        gets.push_back(woken->requestHttpGetAsync("https://127.0.0.1:1/closed"));
        image = woken->requestHttpGetBinaryAsync(url("/image.png"));
    }
    EXPECT_EQ(wakeup.waitForRaises(4), std::vector<bool>(4, true)) << "at every raise, as many results are in as there were raises";
    // Taken out after the fourth raise, because get() leaves a future invalid and the callback
    // must not poll it after that.
    EXPECT_EQ(gets[0].get().body, "late");
    EXPECT_EQ(gets[1].get().body, "hello");
    EXPECT_TRUE(gets[2].get().error.failed());
    EXPECT_FALSE(image->get().error.failed());
    EXPECT_FALSE(woken->cleanupTransfer().failed());
    // Destroyed before the count is read, so a raise from the destructor would show up as a fifth.
    woken.reset();
    EXPECT_EQ(wakeup.raises(), 4u) << "one raise per request, none after clean-up";
}

// A second initialisation succeeds but keeps the name given in SetUp. After a clean-up the next
// initialisation starts afresh and takes the new name.
TEST_F(TransferTest, InitialiseKeepsTheFirstUserAgentAndCleanupIsRepeatable) {
    EXPECT_FALSE(transfer_->initialiseTransfer("Qorvane").failed());
    EXPECT_EQ(transfer_->userAgent().rfind("Hollin/", 0), 0u);
    EXPECT_FALSE(transfer_->cleanupTransfer().failed());
    EXPECT_FALSE(transfer_->cleanupTransfer().failed());
    EXPECT_EQ(transfer_->state(), TransferState::CleanedUp);
    EXPECT_FALSE(transfer_->initialiseTransfer("Qorvane").failed());
    EXPECT_EQ(transfer_->state(), TransferState::Initialised);
    EXPECT_EQ(transfer_->userAgent().rfind("Qorvane/", 0), 0u);
    EXPECT_EQ(transfer_->urlEncode("a b/c"), "a%20b%2Fc");
}

TEST_F(TransferTest, StalledServerIsGivenUpAfterTheSpeedLimit) {
    TransferOptions options;
    options.documentBounds.lowSpeedTimeSeconds = 1;
    // Set far beyond the test's length so that the total bound cannot be what ends the request;
    // the one-second speed limit has to do it.
    options.documentBounds.maxTransferSeconds = 600;
    LibCurlTransfer bounded(options);
    ASSERT_FALSE(bounded.initialiseTransfer("Hollin").failed());
    fault({.path = "/stall", .delayMs = 15000});
    const auto start = std::chrono::steady_clock::now();
    const auto getResult = bounded.requestHttpGetAsync(url("/stall")).get();
    // No status line had arrived, so the GET reports 14 with status "0" while the POST gives the
    // timeout code itself.
    EXPECT_EQ(getResult.error.value, 14);
    EXPECT_EQ(getResult.error.message, "0");
    const auto post = bounded.requestHttpPost(url("/stall"), {}, {});
    EXPECT_EQ(post.error.value, 28);  // the operation timed out
    // Covers both requests. Sitting out the server's 15-second delay twice would take 30 seconds.
    EXPECT_LT(secondsSince(start), 8.0);
}

TEST_F(TransferTest, CleanupEndsRunningRequestsAndWaitsForThem) {
    fault({.path = "/slow", .delayMs = 30000});
    auto pending = transfer_->requestHttpGetAsync(url("/slow"));
    auto pendingImage = transfer_->requestHttpGetBinaryAsync(url("/slow"));
    while (standin().requestsTo("/slow").size() < 2) std::this_thread::sleep_for(10ms);
    // Timing starts once both requests have reached the server, so the clean-up meets transfers
    // that are truly under way and not ones still waiting to start.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(transfer_->cleanupTransfer().failed());
    EXPECT_LT(secondsSince(start), 5.0);
    // A wait of zero seconds shows that the clean-up itself waited: the results are already there
    // when it returns, well ahead of the 30-second answer.
    ASSERT_EQ(pending.wait_for(0s), std::future_status::ready);
    ASSERT_EQ(pendingImage.wait_for(0s), std::future_status::ready);
    const auto result = pending.get();
    // A request ended by the clean-up looks to its caller like one that got no answer.
    EXPECT_EQ(result.error.value, 14);
    EXPECT_EQ(result.error.message, "0");
}

TEST_F(TransferTest, DebugTraceLeavesSecretsOut) {
    // Answers for the same path are used in turn: this one serves a single request and the next
    // one takes over. The first GET thus takes the failure path and the second the success path,
    // and both are traced.
    fault({.path = "/trace", .status = 500, .body = "{}", .times = 1});
    fault({.path = "/trace", .status = 200, .body = "{}"});
    // The confidential values share the marker SECRET, so one search of the log covers them; the
    // numeric header value needs a search of its own.
    const HttpParameterList query = {{"code", "SECRETCODE"}, {"access_token", "SECRETQUERYTOKEN"}};
    const HttpParameterList headers = {
        {"Authorization", "Bearer SECRETBEARER"}, {"Brannor-ID", "SECRETUSER"}, {"Brannor-Exp", "987654321"}};
    {
        LogCapture log(spdlog::level::debug);
        EXPECT_EQ(get("/trace", query, headers).error.value, 14);
        EXPECT_FALSE(get("/trace", query, headers).error.failed());
        const auto post = transfer_->requestHttpPost(url("/trace"), {{"refresh_token", "SECRETREFRESH"}}, headers);
        EXPECT_FALSE(post.error.failed());
        const auto text = log.text();
        // The traced request line ends at the path. The query, which holds the code and the access
        // token, is left off.
        EXPECT_TRUE(log.anyLineContains("Header OUT: GET /trace HTTP/1.1")) << text;
        EXPECT_TRUE(log.anyLineContains("Header OUT: POST /trace HTTP/1.1")) << text;
        // Two GETs and one POST make three. The header names are traced, their values are not.
        EXPECT_EQ(log.count("debug|Header OUT: Authorization:"), 3u) << text;
        EXPECT_EQ(log.count("debug|Header OUT: Brannor-ID:"), 3u) << text;
        EXPECT_EQ(log.count("debug|Header OUT: Brannor-Exp:"), 3u) << text;
        EXPECT_TRUE(log.anyLineContains("Header IN: HTTP/1.1 200 OK")) << text;
        // Sent data is traced by size: "refresh_token=" has 14 characters and "SECRETREFRESH" 13,
        // which makes 27.
        EXPECT_TRUE(log.anyLineContains("Data OUT: 27 bytes")) << text;
        // A POST answer may hold tokens, so its size is logged, 2 for "{}". The GET line below
        // shows the short body itself.
        EXPECT_TRUE(log.anyLineContains("Http post response: 2")) << text;
        EXPECT_TRUE(log.anyLineContains("Http get response: {}")) << text;
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
        EXPECT_EQ(text.find("987654321"), std::string::npos) << text;
    }
    {
        LogCapture log(spdlog::level::info);
        EXPECT_FALSE(get("/trace", query, headers).error.failed());
        EXPECT_FALSE(log.anyLineContains("Header OUT"));
        EXPECT_FALSE(log.anyLineContains("Http get response"));
    }
}

// Once status 200 has arrived, a later failure keeps its libcurl code for a GET too, instead of
// becoming 14. Status and partial body are returned along with the error, so a caller must test
// the error before using the body.
TEST_F(TransferTest, FailureAfterStatus200KeepsTheCodeAndTheBytesSoFar) {
    TransferOptions options;
    options.documentBounds.maxTransferSeconds = 5;
    LibCurlTransfer bounded(options);
    ASSERT_FALSE(bounded.initialiseTransfer("Hollin").failed());
    fault({.path = "/cut", .status = 200, .body = "abcdefghij", .cutAfterBytes = 4});
    fault({.path = "/cutchunks", .status = 200, .body = "abcdefghij", .cutAfterBytes = 4, .chunked = true});
    // One byte every 200 ms keeps above the speed limit; only the total bound ends it.
    fault({.path = "/trickle", .status = 200, .body = std::string(100, 'z'), .trickleBytes = 1, .trickleIntervalMs = 200});
    const struct {
        std::string path;
        int code;
        std::string body;  // what arrived before the failure
    } cases[] = {
        {"/cut", 18, "abcd"},
        {"/cutchunks", 18, "abcd"},
        {"/trickle", 28, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto text = bounded.requestHttpGetAsync(url(c.path)).get();
        const auto bytes = bounded.requestHttpGetBinaryAsync(url(c.path)).get();
        const auto post = bounded.requestHttpPost(url(c.path), {}, {});
        for (const auto* result : {&text.error, &bytes.error, &post.error}) {
            EXPECT_EQ(result->value, c.code);
            EXPECT_EQ(result->category, &curlErrorCategory());
        }
        EXPECT_EQ(text.httpStatus, 200);
        EXPECT_EQ(bytes.httpStatus, 200);
        EXPECT_EQ(post.httpStatus, 200);
        // How much arrives depends on timing: one byte per 200 ms gives about 25 in 5 seconds,
        // where the full body would need 20. The test therefore checks a range and the content,
        // and the empty body in the table is not used.
        if (c.code == 28) {
            EXPECT_GT(text.body.size(), 0u);
            EXPECT_LT(text.body.size(), 100u);
            EXPECT_EQ(text.body.find_first_not_of('z'), std::string::npos);
        } else {
            EXPECT_EQ(text.body, c.body);
            EXPECT_EQ(std::string(bytes.body.begin(), bytes.body.end()), c.body);
            EXPECT_EQ(post.body, c.body);
        }
    }
}

// One answer size is chosen between the document and the content limit, and one duration between
// the two time bounds, so the request kind alone decides the outcome. Requests that name no kind,
// and POSTs, fall under the document bounds.
TEST_F(TransferTest, BodyLimitAndTimeBoundsFollowTheRequestKind) {
    LibCurlTransfer& bounded = *transfer_;  // the bounds as built
    TransferOptions options;
    options.documentBounds.maxTransferSeconds = 2;
    options.contentBounds.maxTransferSeconds = 120;
    LibCurlTransfer quick(options);
    ASSERT_FALSE(quick.initialiseTransfer("Hollin").failed());
    const std::size_t documentLimit = documentTransferBounds().maxBodyBytes;
    const std::size_t large = documentLimit + 4096;
    // If the limits ever moved closer together, the content requests below would fail for the
    // wrong reason, so this stops the test first.
    ASSERT_LT(large, contentTransferBounds().maxBodyBytes);
    // Without a length the limit holds as the bytes arrive; with one, before they do.
    fault({.path = "/large", .status = 200, .body = "0123456789abcdef", .bodyRepeat = large / 16, .chunked = true});
    // The 16-byte pattern is repeated large / 16 times. Rounding down loses at most 15 bytes,
    // which leaves the body well above the limit, as 4096 were added.
    fault({.path = "/announced", .status = 200, .body = "0123456789abcdef", .bodyRepeat = large / 16});
    fault({.path = "/trickle", .status = 200, .body = std::string(20, 'z'), .trickleBytes = 1, .trickleIntervalMs = 200});

    for (const char* path : {"/large", "/announced"}) {
        SCOPED_TRACE(path);
        LogCapture log(spdlog::level::info);
        const auto text = bounded.requestHttpGetAsync(url(path)).get();
        const auto bytes = bounded.requestHttpGetBinaryAsync(url(path)).get();
        const auto post = bounded.requestHttpPost(url(path), {}, {});
        for (const auto* error : {&text.error, &bytes.error, &post.error}) {
            // 23 is libcurl's code for a write callback that refused data, 63 the one for an
            // announced size above the limit. The caller gets the same message for both.
            EXPECT_TRUE(error->value == 23 || error->value == 63) << error->value;
            EXPECT_EQ(error->category, &curlErrorCategory());
            EXPECT_EQ(error->message, "answer larger than " + std::to_string(documentLimit) + " bytes");
        }
        // The part that arrived before the stop may be returned, but never more than the limit.
        EXPECT_LE(text.body.size(), documentLimit);
        EXPECT_LE(bytes.body.size(), documentLimit);
        EXPECT_TRUE(log.anyLineContains("answer from https://127.0.0.1:" + std::to_string(standin().port()) +
                                        " larger than " + std::to_string(documentLimit) + " bytes"))
            << log.text();

        const auto content = bounded.requestHttpGetAsync(url(path), {}, {}, HttpRequestKind::Content).get();
        EXPECT_FALSE(content.error.failed()) << content.error.toString();
        // The same rounding as in the registered answer, so this is the exact length of the body.
        EXPECT_EQ(content.body.size(), large / 16 * 16);
        const auto image = bounded.requestHttpGetBinaryAsync(url(path), HttpRequestKind::Content).get();
        EXPECT_FALSE(image.error.failed());
        EXPECT_EQ(image.body.size(), large / 16 * 16);
    }

    // Four seconds of trickle: beyond the document bound, within the content bound.
    EXPECT_TRUE(quick.requestHttpGetAsync(url("/trickle")).get().error.failed());
    EXPECT_EQ(quick.requestHttpPost(url("/trickle"), {}, {}).error.value, 28);
    const auto content = quick.requestHttpGetAsync(url("/trickle"), {}, {}, HttpRequestKind::Content).get();
    EXPECT_FALSE(content.error.failed());
    EXPECT_EQ(content.body, std::string(20, 'z'));
}

// A server controls the body, so messages and log lines take a bounded, escaped piece of it, while
// the result still holds the whole body. The body here has 20 + 100000 = 100020 bytes, and the
// message ends its short prefix with that count.
TEST_F(TransferTest, ErrorTextsAndLogLinesHoldAShortPrefixOfTheBody) {
    std::string body = "line one\nforged|line";
    body += std::string(100000, 'x');
    fault({.path = "/long", .status = 404, .body = body});
    // Debug level, because the response lines that could carry a body are written there.
    LogCapture log(spdlog::level::debug);
    const auto text = transfer_->requestHttpGetAsync(url("/long")).get();
    EXPECT_EQ(text.body, body);
    EXPECT_EQ(text.error.message.rfind("404 line one\\nforged|line", 0), 0u) << text.error.message.substr(0, 80);
    EXPECT_LT(text.error.message.size(), 400u);
    EXPECT_NE(text.error.message.find("(" + std::to_string(body.size()) + " bytes)"), std::string::npos);
    const auto bytes = transfer_->requestHttpGetBinaryAsync(url("/long")).get();
    EXPECT_EQ(bytes.body.size(), body.size());
    // A binary body is not quoted at all; the message gives the status and the size.
    EXPECT_EQ(bytes.error.message, "404 (" + std::to_string(body.size()) + " bytes)");
    EXPECT_TRUE(log.anyLineContains("Http get response: " + std::to_string(body.size()) + " bytes"));
    EXPECT_LT(log.text().size(), 20000u) << "a body went into the log";
    // A real line break would let a server's answer start what looks like a new log entry.
    for (const auto& [level, message] : log.entries()) {
        EXPECT_EQ(message.find('\n'), std::string::npos) << "a line break of the body went into a log line";
    }
}

// A line break in a name or value would add further header lines to the request, and a NUL would
// cut the text short where it is handled as a C string. The request is refused as a whole, even
// when another header in the list is fine.
TEST_F(TransferTest, HeadersWithLineBreaksOrNulAreRefusedBeforeAnythingIsSent) {
    fault({.path = "/h", .status = 200, .body = "{}"});
    const HttpParameterList cases[] = {
        {{"Authorization", "Bearer tok\r\nX-Injected: 1"}},
        {{"Authorization", "Bearer tok\nX-Injected: 1"}},
        {{"X-A", "ok"}, {"X-B", std::string("a\0b", 3)}},
        {{"X-Injected: 1\r\nX-Name", "v"}},
        {{std::string("X\0Y", 3), "v"}},
        {{"X-Carriage", "a\rb"}},
    };
    for (const auto& headers : cases) {
        // The offending header is the last one in each list, so its name identifies the case.
        SCOPED_TRACE(headers.back().first);
        LogCapture log(spdlog::level::debug);
        const auto result = get("/h", {}, headers);
        const auto post = transfer_->requestHttpPost(url("/h"), {}, headers);
        for (const auto* error : {&result.error, &post.error}) {
            EXPECT_EQ(error->value, EINVAL);
            // The message states the rule without quoting the header, which may hold a bearer
            // token.
            EXPECT_EQ(error->message, "header name or value holds CR, LF or NUL");
        }
        EXPECT_EQ(log.text().find("tok"), std::string::npos);
        EXPECT_FALSE(log.anyLineContains("Header OUT"));
    }
    EXPECT_TRUE(standin().requestsTo("/h").empty());
    // Spaces, a colon and a tab are allowed inside a value. The success also shows that the path
    // does answer, so the empty record above is due to the refusals.
    EXPECT_FALSE(get("/h", {}, {{"X-Fine", "a b: c\t"}}).error.failed());
}

}  // namespace
}  // namespace Brannor::Velk
