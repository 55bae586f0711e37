/*
 * Random text is built from 32-bit draws, which come from OpenSSL first and from the kernel when
 * OpenSSL reports a failure. One failed draw empties the whole text, so a caller that asked for a
 * positive length can detect the failure by comparing sizes.
 */
#include "account/OAuthHelpers.h"

#include <openssl/rand.h>
#include <spdlog/spdlog.h>
#include <sys/random.h>

#include <cerrno>

namespace Brannor::Velk {

namespace {

bool fillFromKernel(unsigned char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // The kernel may deliver fewer bytes than asked for, so each round requests just the
        // remainder. An interrupting signal is retried; another error gives up.
        const ssize_t got = ::getrandom(bytes + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

std::optional<std::uint32_t> secureRandom32() {
    unsigned char bytes[4];
    if (RAND_bytes(bytes, sizeof bytes) != 1 && !fillFromKernel(bytes, sizeof bytes)) return std::nullopt;
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::string generateRandomString(std::int32_t length) {
    if (length <= 0) return {};
    // The largest multiple of 62 below 2^32 is 4294967292: values from there on would favour the
    // first four characters.
    constexpr std::uint32_t kLimit = 4294967292u;
    std::string text;
    text.reserve(static_cast<std::size_t>(length));
    while (text.size() < static_cast<std::size_t>(length)) {
        const auto value = secureRandom32();
        if (!value) {
            spdlog::error("No secure random source available");
            return {};
        }
        // A refused draw adds nothing and the loop draws again. 4294967291 is still accepted and
        // gives index 61, the final "z"; 4294967292 would start over at index 0.
        if (*value >= kLimit) continue;
        text += kRandomAlphabet[*value % kRandomAlphabet.size()];
    }
    return text;
}

}  // namespace Brannor::Velk
