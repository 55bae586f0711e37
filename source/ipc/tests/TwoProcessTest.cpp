/*
 * Tests IPCSocket against peers in other processes: first the project's own peer program, then
 * nanocat, which knows nothing of this code. A test starts the child and, where the peer program
 * binds, waits for its "ready" line before going on. Then it exchanges messages and compares them,
 * and where the child ends by itself checks its exit code. Both sides must derive the same socket
 * file from a logical address, whatever their working folders are.
 */
#include "ipc/IPCSocket.h"
#include "ipc/NanoMsgErrorCategory.h"

#include "foundation/IPlatformSupport.h"

#include "LogCapture.h"
#include "PeerProcess.h"
#include "SocketTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace Brannor::Velk {
namespace {

using namespace std::chrono_literals;
using Testing::LogCapture;
using Testing::nanomsgAddressOf;
using Testing::PeerProcess;
using Testing::peerProgramPath;
using Testing::RecordingHandler;
using Testing::TempEnvironment;

// Runs the test body with the working folder changed, as a program started elsewhere would.
class WorkingFolder {
public:
    // The old folder is read in the initializer list, before the body changes it. The working
    // folder belongs to the whole process, and the destructor puts it back also when a failed
    // ASSERT leaves the test early.
    explicit WorkingFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

class TwoProcessTest : public ::testing::Test {
protected:
    // Waiting for this line keeps a test from going on before the child reports itself set up. A
    // failed ASSERT in here ends just this helper.
    static void expectReady(PeerProcess& peer) {
        ASSERT_TRUE(peer.started());
        EXPECT_EQ(peer.readLine(10s), std::optional<std::string>("ready"));
    }
    // A receive may succeed without bringing a message, so it is repeated up to 100 times. Running
    // out of rounds is no failure here, so callers check the message count themselves.
    static void receiveUntil(IPCSocket& socket, RecordingHandler& handler, std::size_t n) {
        for (int i = 0; i < 100 && handler.messages.size() < n; ++i) ASSERT_FALSE(socket.receive().failed());
    }
    // Built before a test starts a child, because children inherit the environment and have to
    // arrive at the same runtime folder.
    TempEnvironment env;
};

TEST_F(TwoProcessTest, PairPeersStartedInDifferentFoldersMeet) {
    PeerProcess peer(peerProgramPath(), {"pair-echo", "ipc://velk.gui.service", "bind"}, "/");
    expectReady(peer);

    // The peer runs in "/" and this side now in "/tmp". A socket path relative to the working
    // folder would name two different files.
    WorkingFolder elsewhere("/tmp");
    RecordingHandler handler;
    IPCSocket client(&handler, "ipc://Qorvane-client", IPCEndpointType::PairConnect, 0);
    ASSERT_FALSE(client.open().failed());
    ASSERT_FALSE(client.connect("ipc://velk.gui.service").failed());
    // The non-ASCII letter shows that UTF-8 text survives both directions unchanged.
    const nlohmann::json payload = {{"name", "Zoë"}, {"n", 42}};
    ASSERT_FALSE(client.send("hello", "ipc://velk.gui.service", payload).failed());
    receiveUntil(client, handler, 1);
    ASSERT_EQ(handler.messages.size(), 1u);
    EXPECT_EQ(handler.messages[0].messageType, "helloResponse");
    EXPECT_EQ(handler.messages[0].IPCSocketAddress, "ipc://velk.gui.service");
    EXPECT_EQ(handler.messages[0].destinationID, "ipc://Qorvane-client");
    EXPECT_EQ(handler.messages[0].payload, payload);

    ASSERT_FALSE(client.send("quit", "", nullptr).failed());
    EXPECT_EQ(peer.wait(10s), std::optional<int>(0));
}

TEST_F(TwoProcessTest, RequestAndReplyBetweenTwoProcesses) {
    // No "quit" is sent in this test: the server has to end by itself with code 0 after the
    // request is answered.
    PeerProcess server(peerProgramPath(), {"rep-serve", "ipc://velk.service", "1"}, "/tmp");
    expectReady(server);
    PeerProcess client(peerProgramPath(),
                       {"req", "ipc://product-1.0-0123456789abcdef0123456789abcdef", "ipc://velk.service", "ping",
                        R"({"value":"x"})"},
                       "/");
    EXPECT_EQ(client.readLine(10s), std::optional<std::string>(R"(reply pingResponse {"value":"x"})"));
    EXPECT_EQ(client.wait(10s), std::optional<int>(0));
    EXPECT_EQ(server.wait(10s), std::optional<int>(0));
}

TEST_F(TwoProcessTest, BindingAnAddressHeldByAnotherProcessFails) {
    PeerProcess holder(peerProgramPath(), {"bind-hold", "ipc://velk.update.helper"}, "/");
    expectReady(holder);

    // Capturing starts just before the attempt, so the single expected line can only come from the
    // failed bind.
    LogCapture log;
    IPCSocket socket(nullptr, "ipc://velk.update.helper", IPCEndpointType::PairBind, 0);
    const ErrorCode error = socket.open();
    EXPECT_EQ(error.value, EADDRINUSE);
    EXPECT_EQ(error.category, &nanoMsgErrorCategory());
    EXPECT_EQ(error.message, "nn_bind");
    // The error names the logical address the caller gave, not the mapped file.
    EXPECT_EQ(error.details, "ipc://velk.update.helper");
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "error|NNSocket: ERROR: " + nanoMsgErrorCategory().message(EADDRINUSE) +
                            " nn_bind ipc://velk.update.helper");
}

// nanocat from nanomsg-utils as a peer that shares none of our code.
class ForeignPeerTest : public TwoProcessTest {
protected:
    // A skip in SetUp keeps the test body from running, so the tests below can rely on the program
    // being there.
    void SetUp() override {
        if (::access(kNanocat, X_OK) != 0) GTEST_SKIP() << "nanocat is not installed";
    }
    static constexpr const char* kNanocat = "/usr/bin/nanocat";
};

TEST_F(ForeignPeerTest, ReceivesExactlyThePrescribedBytes) {
    // nanocat binds the file our mapping names; it prints what it gets and ends after a quiet second.
    std::string folder;
    // The path is not used further. The call stands before the start of nanocat, which binds a
    // file in that folder before a socket of ours has been opened.
    ASSERT_FALSE(getPlatformSupport().getRuntimeFolder(folder).failed());
    PeerProcess nanocat(kNanocat,
                        {"--pair", "--bind", nanomsgAddressOf(env, "ipc://velk.gui.service"), "--raw",
                         "--recv-timeout", "2"},
                        "/");
    ASSERT_TRUE(nanocat.started());

    IPCSocket client(nullptr, "ipc://velk.gui.service", IPCEndpointType::PairConnect, 0);
    ASSERT_FALSE(client.open().failed());
    // There is no "ready" line to wait for, and none is needed: nanomsg connects in the background
    // and retries until the other side has bound.
    ASSERT_FALSE(client.connect().failed());
    ASSERT_FALSE(client.send("ping", "", nullptr).failed());
    // The keys are given as z, A, m and must arrive as A, m, z, since nlohmann::json keeps objects
    // sorted. The tab is escaped, while the slash and the é go out as they are.
    ASSERT_FALSE(client.send("status", "ipc://x", {{"z", false}, {"A", "é\t\"/"}, {"m", {{"b", 1}, {"a", nullptr}}}})
                     .failed());
    ASSERT_FALSE(client.send("empty", "", nlohmann::json::object()).failed());
    // 0xff is not valid UTF-8 and must arrive as U+FFFD, the bytes ef bf bd. The literal is split
    // because "\xffb" would be read as one longer hex escape.
    ASSERT_FALSE(client.send("bad", "", {{"name", std::string("a\xff" "b")}}).failed());

    // Each message ends with a NUL byte, and a null or empty payload leaves the key out. The
    // leading std::string matters: adding '\0' to a bare literal would be pointer arithmetic and
    // append nothing.
    const std::string expected =
        std::string(R"({"header":{"IPCSocketAddress":"ipc://velk.gui.service","destinationID":"","messageType":"ping"}})") +
        '\0' +
        R"({"header":{"IPCSocketAddress":"ipc://velk.gui.service","destinationID":"ipc://x","messageType":"status"},)"
        R"("payload":{"A":"é\t\"/","m":{"a":null,"b":1},"z":false}})" +
        '\0' +
        R"({"header":{"IPCSocketAddress":"ipc://velk.gui.service","destinationID":"","messageType":"empty"}})" + '\0' +
        R"({"header":{"IPCSocketAddress":"ipc://velk.gui.service","destinationID":"","messageType":"bad"},)"
        "\"payload\":{\"name\":\"a\xef\xbf\xbd" "b\"}}" +
        '\0';
    EXPECT_EQ(nanocat.readAll(10s), expected);
    EXPECT_EQ(nanocat.wait(10s), std::optional<int>(0));
}

TEST_F(ForeignPeerTest, WhatItSendsIsRead) {
    RecordingHandler handler;
    IPCSocket service(&handler, "ipc://redirect", IPCEndpointType::PairBind, 0);
    ASSERT_FALSE(service.open().failed());
    const std::string file = env.tmpDir() + "/message";
    // The payload comes before the header and the header has an extra key, so the reader may
    // depend neither on key order nor on knowing each key. The closing NUL is added by hand, as a
    // literal's own terminator would not reach the file.
    Testing::writeFile(file, std::string(R"({"payload":{"uri":"net-brannor-qorvane://login?code=1"},)"
                                         R"("header":{"messageType":"ProtocolHandler","destinationID":"",)"
                                         R"("IPCSocketAddress":"ipc://hand-over","extra":1}})") +
                                 '\0');
    PeerProcess nanocat(kNanocat,
                        {"--pair", "--connect", nanomsgAddressOf(env, "ipc://redirect"), "--file", file,
                         "--recv-timeout", "1"},
                        "/tmp");
    ASSERT_TRUE(nanocat.started());
    receiveUntil(service, handler, 1);
    ASSERT_EQ(handler.messages.size(), 1u);
    EXPECT_EQ(handler.messages[0],
              (IPCMessageData{"ipc://hand-over", "", "ProtocolHandler", {{"uri", "net-brannor-qorvane://login?code=1"}}}));
}

}  // namespace
}  // namespace Brannor::Velk
