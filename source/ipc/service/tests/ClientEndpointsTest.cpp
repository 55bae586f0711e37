/*
 * Tests how the service treats its clients, from connect over a REQ socket to messages on the PAIR
 * session endpoint bound at the client's own address. Scripted peers play the clients, the harness
 * runs the service pass by pass, and its engine and runtime record the calls that reach them. The
 * tests compare those records, the replies, the session counts and the log. They cover product and
 * runtime clients, refused addresses, unreadable requests, replacement of an earlier process and a
 * large burst of requests.
 */
#include "ServiceTestSupport.h"

#include "foundation/VelkErrorCategory.h"
#include "ipc/IPCAddress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <thread>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;

namespace {

// Each ID ends in 32 hexadecimal digits after a name and version. The same string is the sender of
// the requests and the address of the session endpoint.
const std::string kProduct = "ipc://TestProduct1.2.3" + std::string("0123456789abcdef0123456789abcdef");
const std::string kRuntime = "ipc://TestRuntime1.2.3" + std::string("fedcba9876543210fedcba9876543210");

// lstat does not follow links, so a symbolic link to a socket does not count as one.
bool isSocket(const std::filesystem::path& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// GoogleTest builds a new fixture for each test, so sessions and recorded calls do not carry over
// from one test to the next.
class ClientEndpointsTest : public ::testing::Test {
protected:
    ServiceHarness h;
};

TEST_F(ClientEndpointsTest, ProductClientConnectsPingsAndDisconnects) {
    // Set before the connect because the response carries this value; the runtime client test sets
    // the same 0 and is told 2 instead.
    h.engine.environmentType = 0;
    std::optional<ConnectResponse> response = h.connect(clientData(kProduct, kProductClientType));
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->connectionSuccesful);
    EXPECT_EQ(response->environmentType, 0);
    ASSERT_EQ(h.engine.connects.size(), 1u);
    EXPECT_EQ(h.engine.connects[0].senderID, kProduct);
    EXPECT_EQ(h.engine.connects[0].clientAppID, "TestApp");
    EXPECT_EQ(h.engine.connects[0].applicationName, "Test Product");
    EXPECT_EQ(h.engine.connects[0].applicationVersion, "1.2.3");
    EXPECT_EQ(h.engine.connectsWithHandle, 1);
    EXPECT_TRUE(h.log.contains("info|Client connected: TestApp [" + kProduct + "]"));
    EXPECT_EQ(h.middleware->productSessionCount(), 1u);

    // The session endpoint outlives the engine's handle while the session stays.
    h.engine.state.clients.clear();
    // The session is reached at the client's own ID, not at the service address that took the
    // connect.
    ScriptedPeer session(kProduct, IPCEndpointType::PairConnect, kProduct);
    ASSERT_FALSE(session.send("openQOR").failed());
    ASSERT_FALSE(session.send("downloadAtrionContent", {{"unreadable", true}}).failed());
    // Both may come in one pass: the failure is that pass's result.
    ErrorCode unreadable;
    // Stops at the first failing pass, as a later pass would overwrite the code. Five passes bound
    // the wait if no failure comes.
    for (int pass = 0; pass < 5 && !unreadable.failed(); ++pass) unreadable = h.pass(1s);
    EXPECT_EQ(h.engine.openDesktopAppCalls, 1);
    EXPECT_EQ(unreadable.value, VelkIpcFailure);
    // The bad payload was reported through the pass result and must not also arrive as a request.
    EXPECT_TRUE(h.runtime.contentRequests.empty());

    // A REQ socket has one request open at a time, so each reply is fetched before the next
    // request is sent.
    ScriptedPeer& requester = h.requester(kProduct);
    requester.send("ping", nullptr, serviceAddress());
    std::optional<IPCMessageData> pong = h.pumpUntilReply(requester);
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->messageType, "pingRsp");
    EXPECT_EQ(pong->destinationID, kProduct);
    EXPECT_TRUE(pong->payload.is_null());
    EXPECT_TRUE(h.log.contains("info|ping received: from " + kProduct + ", sending response"));

    requester.send("showMinimumVersionWarning", {{"value", kProduct}}, serviceAddress());
    std::optional<IPCMessageData> warned = h.pumpUntilReply(requester);
    ASSERT_TRUE(warned);
    EXPECT_EQ(warned->messageType, "showMinimumVersionWarningResponse");
    EXPECT_EQ(h.engine.minimumVersionWarnings, std::vector<std::string>{kProduct});

    requester.send("disconnect", {{"senderID", kProduct}, {"value", kProductClientType}}, serviceAddress());
    std::optional<IPCMessageData> bye = h.pumpUntilReply(requester);
    ASSERT_TRUE(bye);
    EXPECT_EQ(bye->messageType, "disconnectResponse");
    EXPECT_TRUE(bye->payload.is_null());
    EXPECT_EQ(h.engine.disconnects, std::vector<std::string>{kProduct});
    EXPECT_EQ(h.middleware->productSessionCount(), 0u);
}

// The sender of the message is kRuntime while its payload names kProduct. The request is still
// answered with disconnectResponse, so only the engine's record, the session count and the log
// show the refusal.
TEST_F(ClientEndpointsTest, ClientCannotDisconnectAnother) {
    ASSERT_TRUE(h.connect(clientData(kProduct, kProductClientType)));
    ScriptedPeer& intruder = h.requester(kRuntime);
    intruder.send("disconnect", {{"senderID", kProduct}, {"value", kProductClientType}}, serviceAddress());
    std::optional<IPCMessageData> reply = h.pumpUntilReply(intruder);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->messageType, "disconnectResponse");
    EXPECT_TRUE(h.engine.disconnects.empty());
    EXPECT_EQ(h.middleware->productSessionCount(), 1u);
    EXPECT_TRUE(h.log.contains("warning|Refusing disconnect of " + kProduct + " requested by " + kRuntime));
}

// Follows a runtime client through connect, requests, results and disconnect. Its traffic must
// reach h.runtime and leave the engine's connects and disconnects empty.
TEST_F(ClientEndpointsTest, RuntimeClientRequestsAreAnsweredOnItsOwnSession) {
    h.engine.environmentType = 0;
    std::optional<ConnectResponse> response = h.connect(clientData(kRuntime, kRuntimeClientType));
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->connectionSuccesful);
    EXPECT_EQ(response->environmentType, 2) << "a runtime client is always told production";
    EXPECT_TRUE(h.engine.connects.empty());
    ASSERT_EQ(h.runtime.sessions.size(), 1u);
    EXPECT_EQ(h.runtime.sessions[0].senderID, kRuntime);
    ASSERT_NE(h.runtime.sessions[0].client, nullptr);

    ScriptedPeer session(kRuntime, IPCEndpointType::PairConnect, kRuntime);
    AtrionContentRequest content;
    content.applicationName = "app";
    content.applicationDerivate = "std";
    content.applicationVersion = "1.0";
    content.language = "en";
    content.licenseType = "full";
    // A false sender on purpose: the checks below expect kRuntime in the recorded requests, so the
    // session's own ID has to win over the payload's.
    content.senderID = "ipc://SomeoneElse";
    content.requestID = 7;
    VersionCheckRequest version;
    version.platform = "linux";
    version.value = "{guid}";
    version.requestID = 8;
    version.senderID = "ipc://SomeoneElse";
    session.send("downloadAtrionContent", *toJson(content, {}));
    session.send("checkUpdateAvailable", *toJson(version, {}));
    session.send("openQOR");
    // Three messages were sent and a pass may take only one of them, hence three passes.
    for (int pass = 0; pass < 3; ++pass) h.pass();

    ASSERT_EQ(h.runtime.contentRequests.size(), 1u);
    EXPECT_EQ(h.runtime.contentRequests[0].senderID, kRuntime);
    EXPECT_EQ(h.runtime.contentRequests[0].requestID, 7);
    ASSERT_EQ(h.runtime.versionRequests.size(), 1u);
    EXPECT_EQ(h.runtime.versionRequests[0].senderID, kRuntime);
    EXPECT_EQ(h.engine.openDesktopAppCalls, 0) << "openQOR on a runtime session does nothing";

    // The test now plays the runtime, answering through the client handle it was given at connect.
    // Request IDs 7 and 8 match the results to the two requests above.
    ASSERT_FALSE(h.runtime.sessions[0].client->onAtrionContentDownloadResult({7, true, "/cache/app.json"}).failed());
    ASSERT_FALSE(h.runtime.sessions[0].client->onVersionCheckResult({8, "1.1", "", "2.0", ""}).failed());
    std::optional<IPCMessageData> contentReply = session.next();
    ASSERT_TRUE(contentReply);
    EXPECT_EQ(contentReply->messageType, "downloadAtrionContentResponse");
    EXPECT_EQ(contentReply->destinationID, kRuntime);
    EXPECT_EQ(fromJson<AtrionContentDownloadResult>(contentReply->payload, {}),
              (AtrionContentDownloadResult{7, true, "/cache/app.json"}));
    std::optional<IPCMessageData> versionReply = session.next();
    ASSERT_TRUE(versionReply);
    EXPECT_EQ(versionReply->messageType, "checkUpdateAvailableResponse");
    EXPECT_EQ(fromJson<VersionCheckResult>(versionReply->payload, {})->majorVersion, "2.0");

    ScriptedPeer& requester = h.requester(kRuntime);
    requester.send("disconnect", {{"senderID", kRuntime}, {"value", kRuntimeClientType}}, serviceAddress());
    ASSERT_TRUE(h.pumpUntilReply(requester));
    // The client type in the payload's value and the session are those of a runtime client, so the
    // runtime hears of the disconnect and the engine does not.
    EXPECT_EQ(h.runtime.disconnects, std::vector<std::string>{kRuntime});
    EXPECT_TRUE(h.engine.disconnects.empty());
    EXPECT_EQ(h.middleware->runtimeSessionCount(), 0u);
}

// Every case must be refused with a reply, without a session, an engine call or a change to the
// lock file.
TEST_F(ClientEndpointsTest, SessionIsBoundOnlyAtTheClientsOwnIpcAddress) {
    // The lock file of the service: a client must not make the service delete it by binding there.
    const std::string lockFile = runtimeFolder() + "/BrannorSingleInstance_Hollin.lock";
    writeFile(lockFile, "held");
    struct Case {
        std::string header;
        std::string senderID;
    };
    // In order: a scheme other than ipc, a sender that differs from the payload's ID, an empty
    // name, the lock file's name, and then addresses that are already taken.
    const std::vector<Case> cases = {
        {"tcp://127.0.0.1:5599", "tcp://127.0.0.1:5599"},
        {"ipc://TestProductA", "ipc://TestProductB"},
        {"ipc://", "ipc://"},
        {"ipc://BrannorSingleInstance_Hollin.lock", "ipc://BrannorSingleInstance_Hollin.lock"},
        // The service's own endpoints.
        {"ipc://velk.gui.service", "ipc://velk.gui.service"},
        {"ipc://redirect", "ipc://redirect"},
        {"ipc://velk.service", "ipc://velk.service"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header + " / " + c.senderID);
        ClientConnectionData data = clientData(c.senderID, kProductClientType);
        // The second argument sets the message's sender apart from the ID in the payload, which
        // the TestProductA / TestProductB case needs.
        std::optional<ConnectResponse> response = h.connect(data, c.header);
        ASSERT_TRUE(response);
        EXPECT_FALSE(response->connectionSuccesful);
        EXPECT_EQ(response->environmentType, 2);
    }
    EXPECT_TRUE(h.engine.connects.empty());
    EXPECT_EQ(h.middleware->productSessionCount(), 0u);
    // Binding at this path would have removed or replaced the file, so its old content shows that
    // the service left it alone.
    EXPECT_EQ(readFile(lockFile), "held");
    // Looks for a socket left under either name of the mismatched pair, since the service could
    // have bound the header's address or the payload's.
    for (const auto& entry : std::filesystem::directory_iterator(runtimeFolder()))
        EXPECT_FALSE(entry.path().filename().string().find("TestProduct") != std::string::npos)
            << "bound: " << entry.path();
}

TEST_F(ClientEndpointsTest, AbsoluteIpcPathLandsInsideTheRuntimeFolder) {
    const std::string victim = h.env.tmpDir() + "/victim";
    writeFile(victim, "intact");
    const std::string address = "ipc://" + victim;
    std::optional<ConnectResponse> response = h.connect(clientData(address, kProductClientType));
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->connectionSuccesful);
    EXPECT_EQ(readFile(victim), "intact");

    std::string bound;
    // Uses the mapping function to find where the endpoint should be; 0 means that the address
    // could be mapped.
    ASSERT_EQ(mapIPCAddressToSocketPath(address, runtimeFolder(), bound), 0);
    ASSERT_EQ(bound.rfind("ipc://" + runtimeFolder() + "/", 0), 0u) << bound;
    EXPECT_TRUE(isSocket(bound.substr(6)));

    // The client still connects with the unmapped address, which shows that both sides arrive at
    // the same socket.
    ScriptedPeer session(address, IPCEndpointType::PairConnect, address);
    session.send("openQOR");
    h.pass();
    EXPECT_EQ(h.engine.openDesktopAppCalls, 1);
}

TEST_F(ClientEndpointsTest, UnreadableRequestsGetNoReplyAndCodeTwelve) {
    // Starts from a complete payload and removes one field, so nothing but the missing processID
    // can make the connect unreadable.
    nlohmann::json withoutProcessId = payloadOf(clientData(kProduct, kProductClientType));
    withoutProcessId.erase("processID");
    struct Case {
        std::string type;
        nlohmann::json payload;
    };
    // The second case lacks the client type in "value", and the third has a number where a string
    // is expected.
    const std::vector<Case> cases = {
        {"connect", withoutProcessId},
        {"disconnect", {{"senderID", kProduct}}},
        {"showMinimumVersionWarning", {{"value", 5}}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].type);
        // Each case gets its own requester, so a request left without a reply cannot affect the
        // next case.
        ScriptedPeer& requester = h.requester("ipc://TestRequester" + std::to_string(i));
        requester.send(cases[i].type, cases[i].payload, serviceAddress());
        const ErrorCode result = h.pass();
        EXPECT_EQ(result.value, VelkIpcFailure);
        EXPECT_EQ(result.category, &velkErrorCategory());
        EXPECT_FALSE(requester.next(200ms));
    }
    EXPECT_TRUE(h.engine.connects.empty());
    EXPECT_TRUE(h.engine.disconnects.empty());
    EXPECT_TRUE(h.engine.minimumVersionWarnings.empty());

    // An unknown message type differs from an unreadable payload: it also gets no reply, but the
    // pass succeeds.
    ScriptedPeer& other = h.requester("ipc://TestRequesterOther");
    other.send("bogus", nullptr, serviceAddress());
    EXPECT_FALSE(h.pass().failed());
    EXPECT_FALSE(other.next(200ms));
}

// Process 100 holds the product client "Same" and the runtime client "Other". When "Same" connects
// from process 200, both sessions of process 100 are removed, although only one shares the
// application ID.
TEST_F(ClientEndpointsTest, NewInstanceReplacesEveryClientOfTheEarlierProcess) {
    const std::string first = "ipc://TestFirst";
    const std::string firstRuntime = "ipc://TestFirstRuntime";
    const std::string orphan = "ipc://TestOrphan";
    const std::string second = "ipc://TestSecond";
    ASSERT_TRUE(h.connect(clientData(first, kProductClientType, "Same", 100))->connectionSuccesful);
    ASSERT_TRUE(h.connect(clientData(firstRuntime, kRuntimeClientType, "Other", 100))->connectionSuccesful);
    // A session without a known process is never removed by the rule.
    ASSERT_TRUE(h.connect(clientData(orphan, kProductClientType, "Lonely", -1))->connectionSuccesful);

    ASSERT_TRUE(h.connect(clientData(second, kProductClientType, "Same", 200, false))->connectionSuccesful);
    EXPECT_TRUE(h.log.contains("warning|Replacing previous session data for client Same [" + first + "]"));
    EXPECT_EQ(h.engine.disconnects, std::vector<std::string>{first});
    EXPECT_EQ(h.runtime.disconnects, std::vector<std::string>{firstRuntime});
    // The two left are the orphan and the second "Same".
    EXPECT_EQ(h.middleware->productSessionCount(), 2u);
    EXPECT_EQ(h.middleware->runtimeSessionCount(), 0u);

    // Shares its application ID with the orphan, whose process ID is -1. Nothing is replaced, so
    // the count goes from 2 to 3.
    ASSERT_TRUE(h.connect(clientData("ipc://TestLonely2", kProductClientType, "Lonely", 300, false))
                    ->connectionSuccesful);
    EXPECT_EQ(h.engine.disconnects, std::vector<std::string>{first});
    EXPECT_EQ(h.middleware->productSessionCount(), 3u);
}

// Checks throughput and order in three steps: a backlog sent before the service reads, a stream
// sent while it runs, and all the answers queued before the client reads one.
TEST_F(ClientEndpointsTest, RuntimeClientsBurstIsReadInFewPassesAndEveryRequestIsAnswered) {
    ASSERT_TRUE(h.connect(clientData(kRuntime, kRuntimeClientType))->connectionSuccesful);
    ScriptedPeer client(kRuntime, IPCEndpointType::PairConnect, kRuntime);
    auto request = [&](int requestID) {
        return client.send("checkUpdateAvailable", {{"platform", "linux"}, {"version", "1.0"}, {"value", "{guid}"},
                                                    {"requestID", requestID}, {"senderID", kRuntime}});
    };
    // Sent before the service reads one of them: a backlog in the session's socket.
    constexpr int kBacklog = 200;
    for (int requestID = 0; requestID < kBacklog; ++requestID) ASSERT_FALSE(request(requestID).failed());
    int passes = 0;
    // The bound on passes ends the loop when a request is lost; the size check after it then
    // fails.
    while (h.runtime.versionRequests.size() < kBacklog && passes < kBacklog) {
        h.pass(1s);
        ++passes;
    }
    ASSERT_EQ(h.runtime.versionRequests.size(), static_cast<std::size_t>(kBacklog));
    // With 200 requests the limit is 50 passes, so a pass has to take at least 4 requests on
    // average.
    EXPECT_LE(passes, kBacklog / 4) << "a request per pass";

    // Then 3000 back to back while the service runs.
    constexpr int kBurst = 3000;
    // IDs go on from 200 to 2999, so 2800 more requests bring the total to 3000 with each ID used
    // once. Only this thread uses the client until the join.
    std::thread sender([&] {
        for (int requestID = kBacklog; requestID < kBurst; ++requestID) request(requestID);
    });
    h.passUntil([&] { return h.runtime.versionRequests.size() >= kBurst; }, 60s);
    // Joined before the next ASSERT, because a failed one returns from the test and destroying a
    // thread that is still joinable ends the program.
    sender.join();
    ASSERT_EQ(h.runtime.versionRequests.size(), static_cast<std::size_t>(kBurst));

    // Every answer, sent while the client reads none of them, reaches it in order.
    ASSERT_EQ(h.runtime.sessions.size(), 1u);
    const std::shared_ptr<BrannorRuntime::IRuntimeServiceClient> handle = h.runtime.sessions[0].client;
    VersionCheckResult result;
    for (const VersionCheckRequest& each : h.runtime.versionRequests) {
        result.requestID = each.requestID;
        // No answer may be refused here, even though the client has not begun to read and the
        // socket cannot be expected to take all 3000 at once.
        ASSERT_FALSE(handle->onVersionCheckResult(result).failed()) << each.requestID;
    }
    int expected = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (expected < kBurst && std::chrono::steady_clock::now() < deadline) {
        // Does not wait: when nothing has arrived, the service needs a pass to send on what it
        // still holds, and both run on this thread.
        std::optional<IPCMessageData> answer = client.next(0ms);
        if (!answer) {
            h.pass(100ms);
            continue;
        }
        ASSERT_EQ(answer->messageType, "checkUpdateAvailableResponse");
        const std::optional<VersionCheckResult> answered = fromJson<VersionCheckResult>(answer->payload, {});
        ASSERT_TRUE(answered);
        // The IDs were sent in rising order from 0, so a lost, repeated or reordered answer fails
        // at the first one that does not match.
        ASSERT_EQ(answered->requestID, expected);
        ++expected;
    }
    EXPECT_EQ(expected, kBurst);
    // A client that is slow to read but still connected must not be treated as gone while its
    // answers pile up.
    EXPECT_EQ(h.log.countContaining("taken for gone"), 0u);
}

}  // namespace
