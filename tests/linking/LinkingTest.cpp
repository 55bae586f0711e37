#include "CommandOutput.h"
#include "CorlinTestSupport.h"

#include <array>

using namespace Brannor::Velk::Testing;

namespace {

std::string commandOutput(const std::string& command) { return runCommand(command).text; }

constexpr std::array kLibraries{CORLIN_LIBRARY, DERRIN_LIBRARY, CORLIN_TEST_TIMINGS_LIBRARY,
                                DERRIN_TEST_TIMINGS_LIBRARY};

}  // namespace

// A product may carry its own fmt or spdlog build: the libraries must not bind to either.
TEST(LinkingTest, LibrariesBringTheirOwnFmtAndSpdlog) {
    for (const char* library : kLibraries) {
        const std::string dynamic = commandOutput(std::string("readelf -d ") + library);
        ASSERT_NE(std::string::npos, dynamic.find("(NEEDED)")) << library;
        EXPECT_EQ(std::string::npos, dynamic.find("libfmt")) << library << "\n" << dynamic;
        EXPECT_EQ(std::string::npos, dynamic.find("libspdlog")) << library << "\n" << dynamic;
        const std::string undefined = commandOutput(std::string("nm -D --undefined-only ") + library);
        EXPECT_EQ(std::string::npos, undefined.find("_ZN3fmt")) << library;
        EXPECT_EQ(std::string::npos, undefined.find("_ZN6spdlog")) << library;
    }
}

// Both libraries export the same two counter functions: each binds its references to its own, and
// stays mapped when a product unloads it too early.
TEST(LinkingTest, LibrariesBindToThemselvesAndAreNotUnloadable) {
    for (const char* library : kLibraries) {
        const std::string dynamic = commandOutput(std::string("readelf -d ") + library);
        EXPECT_NE(std::string::npos, dynamic.find("SYMBOLIC")) << library << "\n" << dynamic;
        EXPECT_NE(std::string::npos, dynamic.find("NODELETE")) << library << "\n" << dynamic;
    }
}

TEST(LinkingTest, AProductLinkedAgainstBothCountsEachLibrarySeparately) {
    PeerProcess host(LINKED_HOST,
                     {"corlin", "init", "corlin", "init", "derrin", "init", "derrin", "exit", "derrin", "exit",
                      "corlin", "exit", "corlin", "exit", "corlin", "exit"},
                     ".");
    const auto lines = splitLines(host.readAll(std::chrono::seconds(30)));
    EXPECT_EQ(std::optional<int>(0), host.wait(std::chrono::seconds(10)));
    EXPECT_EQ((std::vector<std::string>{"factories null null", "distinct yes", "corlin init true", "corlin init true",
                                        "derrin init true", "derrin exit true", "derrin exit false",
                                        "corlin exit true", "corlin exit true", "corlin exit false"}),
              lines);
}

class UnloadTest : public CorlinLibraryTest, public ::testing::WithParamInterface<const char*> {};

// A product's mistake: the library stays loaded (a leak) and its threads go on; nothing crashes.
TEST_P(UnloadTest, DlcloseWithALiveSessionDoesNotCrash) {
    stageService();
    PeerProcess host(TEST_HOST, {std::string(GetParam()) == "Corlin" ? CORLIN_LIBRARY : DERRIN_LIBRARY}, env.root());
    const HostRun run = finish(host);
    EXPECT_EQ((std::vector<std::string>{"create ok", "dlclose 0", "done"}), run.lines);
}

INSTANTIATE_TEST_SUITE_P(BothLibraries, UnloadTest, ::testing::Values("Corlin", "Derrin"),
                         [](const auto& info) { return std::string(info.param); });
