#include "ipc/IPCAddress.h"
#include "ipc/IPCSocket.h"
#include "ipc/NanoMsgErrorCategory.h"

#include "LogCapture.h"
#include "TempEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace Brannor::Velk {
namespace {

namespace fs = std::filesystem;
using Testing::LogCapture;
using Testing::TempEnvironment;

TEST(SocketAddress, AddressBuildersKeepNamesUnchanged) {
    EXPECT_EQ(makeIPCAddress("a b/../c"), "ipc://a b/../c");
    EXPECT_EQ(serviceAddress(), "ipc://velk.service");
    EXPECT_EQ(guiServiceAddress(), "ipc://velk.gui.service");
    EXPECT_EQ(updateHelperAddress(), "ipc://velk.update.helper");
    EXPECT_EQ(redirectAddress(), "ipc://redirect");
}

TEST(SocketAddress, MapsLogicalNamesToFilesInTheRuntimeFolder) {
    // Letters, digits, dot, dash and underscore are kept, and each other byte becomes one
    // underscore. In the fourth case the space, the two UTF-8 bytes and the colon give a_b___1. As
    // slashes are replaced too, the result is always a single file name.
    struct Case {
        std::string logical;
        std::string expected;
    } cases[] = {
        {"ipc://velk.service", "ipc:///run/velk.service"},
        {"ipc://../x", "ipc:///run/.._x"},
        {"ipc:///tmp/x", "ipc:///run/_tmp_x"},
        {"ipc://a b\xc3\xa9:1", "ipc:///run/a_b___1"},
        {"ipc://...", "ipc:///run/..."},
        {"ipc://Qorvane-1.0_abc", "ipc:///run/Qorvane-1.0_abc"},
    };
    for (const Case& c : cases) {
        std::string mapped;
        EXPECT_EQ(mapIPCAddressToSocketPath(c.logical, "/run", mapped), 0) << c.logical;
        EXPECT_EQ(mapped, c.expected) << c.logical;
    }
}

TEST(SocketAddress, RefusesOtherTransportsAndSpecialNames) {
    // "." and ".." would name the folder itself and its parent, while three dots are an ordinary
    // name and pass in the test above. The prefix is matched by case, and the output string must
    // stay untouched on refusal.
    for (const std::string bad : {"tcp://127.0.0.1:5555", "inproc://x", "ipc://", "ipc://.", "ipc://..",
                                  "velk.service", "IPC://velk.service", ""}) {
        std::string mapped = "unchanged";
        EXPECT_EQ(mapIPCAddressToSocketPath(bad, "/run", mapped), EINVAL) << bad;
        EXPECT_EQ(mapped, "unchanged");
    }
}

TEST(SocketAddress, LongNamesAreShortenedStablyAndStayDistinct) {
    const std::string folder = "/tmp/some-runtime-folder/brannor-velk";
    const std::string a = "ipc://" + std::string(300, 'a');
    // Differs from a only in its 300th character, far behind any cut, so the shortened names can
    // only differ by something computed from the whole name.
    const std::string b = "ipc://" + std::string(299, 'a') + "b";
    std::string mappedA, mappedA2, mappedB;
    ASSERT_EQ(mapIPCAddressToSocketPath(a, folder, mappedA), 0);
    ASSERT_EQ(mapIPCAddressToSocketPath(a, folder, mappedA2), 0);
    ASSERT_EQ(mapIPCAddressToSocketPath(b, folder, mappedB), 0);
    EXPECT_EQ(mappedA, mappedA2);
    EXPECT_NE(mappedA, mappedB);
    EXPECT_EQ(mappedA.size() - 6, kMaxSocketPathLength);
    EXPECT_EQ(mappedA.rfind("ipc://" + folder + "/aaaa", 0), 0u);

    // A name that fits exactly is kept; one byte more is hashed.
    const std::size_t room = kMaxSocketPathLength - folder.size() - 1;
    std::string exact;
    // room is what the limit leaves after the folder and one slash, so this path has exactly the
    // greatest allowed length.
    ASSERT_EQ(mapIPCAddressToSocketPath("ipc://" + std::string(room, 'x'), folder, exact), 0);
    EXPECT_EQ(exact, "ipc://" + folder + "/" + std::string(room, 'x'));
    std::string over;
    ASSERT_EQ(mapIPCAddressToSocketPath("ipc://" + std::string(room + 1, 'x'), folder, over), 0);
    EXPECT_EQ(over.size(), exact.size());
    EXPECT_NE(over, exact);

    std::string tooDeep;
    // The folder alone takes 101 bytes, so shortening the name does not help and the mapping has
    // to fail.
    EXPECT_EQ(mapIPCAddressToSocketPath("ipc://" + std::string(20, 'x'), "/" + std::string(100, 'f'), tooDeep), ENAMETOOLONG);
}

// Binds through the real socket layer and reports where the socket file appeared.
class SocketPlacement : public ::testing::Test {
protected:
    std::string runtimeFolder() const { return env.runtimeDir() + "/brannor-velk"; }
    static bool isSocket(const fs::path& p) {
        // lstat does not follow links, so a symbolic link to a socket does not count as one.
        struct stat st{};
        return ::lstat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }
    TempEnvironment env;
};

TEST_F(SocketPlacement, HostileNamesBindInsideTheRuntimeFolder) {
    for (const std::string& address : {std::string("ipc://../x"), std::string("ipc:///tmp/x"), "ipc://" + std::string(300, 's')}) {
        IPCSocket socket(nullptr, address, IPCEndpointType::PairBind, 0);
        ASSERT_FALSE(socket.open().failed()) << address;
        std::string mapped;
        ASSERT_EQ(mapIPCAddressToSocketPath(address, runtimeFolder(), mapped), 0);
        // The socket is still open here, so its file must exist at the mapped path.
        EXPECT_TRUE(isSocket(mapped.substr(6))) << mapped;
        EXPECT_EQ(fs::path(mapped.substr(6)).parent_path(), fs::path(runtimeFolder()));
    }
    // Taken literally, "../x" would lead from the brannor-velk folder to this path.
    EXPECT_FALSE(fs::exists(env.runtimeDir() + "/x"));
    EXPECT_FALSE(isSocket("/tmp/x"));
    for (const auto& entry : fs::directory_iterator(env.root())) {
        EXPECT_TRUE(entry.path().filename() != "x") << entry.path();
    }
}

TEST_F(SocketPlacement, OtherTransportIsRefusedBeforeNanomsg) {
    LogCapture log;
    IPCSocket socket(nullptr, "tcp://127.0.0.1:5555", IPCEndpointType::PairBind, 0);
    const ErrorCode error = socket.open();
    EXPECT_EQ(error.value, EINVAL);
    EXPECT_EQ(error.category, &nanoMsgErrorCategory());
    EXPECT_EQ(error.message, "nn_bind");
    EXPECT_EQ(error.details, "tcp://127.0.0.1:5555");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("error|NNSocket: ERROR: " + std::to_string(EINVAL) + ": ", 0), 0u);
    EXPECT_TRUE(log.text().find(" nn_bind tcp://127.0.0.1:5555") != std::string::npos);

    // Nothing listens on the port: a connecting socket gets the same refusal.
    IPCSocket client(nullptr, "ipc://client", IPCEndpointType::PairConnect, 0);
    ASSERT_FALSE(client.open().failed());
    const ErrorCode connectError = client.connect("tcp://127.0.0.1:5555");
    EXPECT_EQ(connectError.value, EINVAL);
    EXPECT_EQ(connectError.message, "nn_connect");
    // is_empty throws for a missing folder, so this shows that the folder exists and that neither
    // refused address nor the unbound client left a file in it.
    EXPECT_TRUE(fs::is_empty(runtimeFolder()));
}

}  // namespace
}  // namespace Brannor::Velk
