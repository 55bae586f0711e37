/*
 * Tests the digest provider against known results, against the openssl command-line tool, through
 * its init and shutdown cycle, and from several threads at once. Most tests use a provider of
 * their own, so its state starts fresh; the comparison with the tool uses the process-wide one.
 * Digests are compared as hex text, except in the threaded test, which compares the raw arrays.
 */
#include "foundation/crypto/HexText.h"
#include "foundation/crypto/OpenSslCryptoProvider.h"

#include "TempEnvironment.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program; it hands the test's environment on to the child.
extern char** environ;

using namespace Brannor::Velk;

namespace {

const std::string kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Runs a program (found on PATH) and returns what it wrote to stdout.
std::string runAndCapture(std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the write end of the pipe, and the read end, which it does not
    // need, is closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must outlive the spawn call; the array has
    // to end in a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent must also close its write end before reading, or the loop below would never see
    // the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        // Waiting comes after reading, because a child that fills the pipe blocks until someone
        // reads. The exit status is not examined; a failed spawn or a silent tool shows as empty
        // output.
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    ::close(fds[0]);
    return out;
}

// mt19937 gives the same sequence for a seed on every platform, so a failing input can be
// reproduced.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string data(size, '\0');
    for (auto& c : data) c = static_cast<char>(gen() & 0xff);
    return data;
}

}  // namespace

TEST(Sha256, StandardVectors) {
    OpenSslCryptoProvider provider;
    ASSERT_FALSE(provider.init().failed());
    struct Case {
        std::string data;
        std::string digest;
    };
    // The 56-byte text is one whose padding no longer fits its 64-byte block: 56 + 1 + 8 is 65, so
    // a second block is needed. The million letters fill 15625 blocks exactly, and the padding
    // takes one more.
    const Case cases[] = {
        {"", kEmptyDigest},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(digestToHex(provider.sha256Digest(c.data)), c.digest) << "length " << c.data.size();
    }
}

TEST(Sha256, MegabyteOfBinaryDataMatchesOpenSslTool) {
    Testing::TempEnvironment env;
    const std::string data = randomBytes(1 << 20, 42);  // holds NUL bytes too
    const std::string path = env.tmpDir() + "/data.bin";
    Testing::writeFile(path, data);

    // With -r the tool prints the digest first, so the first 64 characters are the hex text to
    // compare.
    const std::string out = runAndCapture({"openssl", "dgst", "-sha256", "-r", path});
    ASSERT_GE(out.size(), 64u) << "openssl dgst gave: " << out;

    ASSERT_FALSE(getCryptoProvider().init().failed());
    EXPECT_EQ(digestToHex(getCryptoProvider().sha256Digest(data)), out.substr(0, 64));
}

TEST(Sha256, ZerosUnlessInitialised) {
    const std::string zeros(64, '0');
    OpenSslCryptoProvider provider;
    // Before init a digest is zeros, not an error, so a caller can tell the state only from the
    // value.
    EXPECT_EQ(digestToHex(provider.sha256Digest("abc")), zeros);

    ASSERT_FALSE(provider.init().failed());
    ASSERT_FALSE(provider.init().failed());  // a second init keeps the provider ready
    EXPECT_EQ(digestToHex(provider.sha256Digest("")), kEmptyDigest);

    EXPECT_FALSE(provider.shutdown().failed());
    EXPECT_EQ(digestToHex(provider.sha256Digest("")), zeros);
    // A second shutdown finds no context and still succeeds.
    EXPECT_FALSE(provider.shutdown().failed());

    ASSERT_FALSE(provider.init().failed());
    EXPECT_EQ(digestToHex(provider.sha256Digest("")), kEmptyDigest);
}

TEST(Sha256, ConcurrentDigestsAreCorrect) {
    OpenSslCryptoProvider provider;
    ASSERT_FALSE(provider.init().failed());
    constexpr int kThreads = 8;
    std::vector<std::string> inputs;
    std::vector<Sha256Digest> expected;
    for (int i = 0; i < kThreads; ++i) {
        // The lengths run from 4096 to 4215, and the index is the seed, so each input differs in
        // size and content.
        inputs.push_back(randomBytes(4096 + static_cast<std::size_t>(i) * 17, static_cast<unsigned>(i)));
        expected.push_back(provider.sha256Digest(inputs.back()));
    }

    // Each thread writes only its own element, so no lock is needed; the main thread reads them
    // after the joins.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                // Threads start on different inputs and rotate through them: thread 3 takes input
                // 1 in round 6, as 9 % 8 is 1.
                const int i = (t + round) % kThreads;
                if (provider.sha256Digest(inputs[static_cast<std::size_t>(i)]) != expected[static_cast<std::size_t>(i)]) {
                    ++mismatches[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
}
