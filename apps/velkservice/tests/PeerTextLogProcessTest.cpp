// What peers send reaches the real service's log only escaped and cut: fields of close to a megabyte
// with line breaks, terminal sequences and bytes that are no UTF-8 forge no line and leave the log
// small.
#include "OfflineHollinTest.h"

#include "ServiceTestSupport.h"
#include "ipc/PayloadRecords.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string_view>

namespace Brannor::Velk::Testing {
namespace {

namespace fs = std::filesystem;

// A whole log line of its own, as a peer would hide it in a field.
constexpr std::string_view kForgedLine = "[2024-01-31 08:45:00 +0000] [error] [1] FORGED LINE";

struct HostileText {
    const char* name;
    std::string text;
};

// What a field may carry that must not reach the log as it came.
const std::vector<HostileText>& hostileTexts() {
    static const std::vector<HostileText> texts = {
        {"CR LF", "\r\n" + std::string(kForgedLine) + "\r\n"},
        {"LF", "\n" + std::string(kForgedLine) + "\n"},
        {"CR", "\r" + std::string(kForgedLine) + "\r"},
        {"escape sequences", "\x1b[2J\x1b[1;1H\x1b]0;title\x07" + std::string(kForgedLine)},
        {"NUL and other controls", std::string("\0\b\x7f", 3) + std::string(kForgedLine)},
        {"next line (C1)", "\xc2\x85" + std::string(kForgedLine)},
        {"line separator", "\xe2\x80\xa8" + std::string(kForgedLine) + "\xe2\x80\xa9"},
        {"bidirectional override", "\xe2\x80\xae" + std::string(kForgedLine)},
    };
    return texts;
}

// The text repeated until its JSON form has about the given size: a message to the service is at
// most 1 MiB, so the fields of one request share 0.9 MB.
std::string field(const std::string& text, std::size_t jsonBytes) {
    const std::string unit = "v" + text;
    const std::size_t unitBytes = nlohmann::json(unit).dump().size() - 2;
    std::string out;
    for (std::size_t bytes = 0; bytes + unitBytes <= jsonBytes; bytes += unitBytes) out += unit;
    return out;
}
constexpr std::size_t kRequestBytes = 900 * 1000;

// Every line of the log: a line starts where a line feed, a carriage return or a line separator of
// a viewer ends the previous one.
std::vector<std::string> physicalLines(const std::string& log) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const char c = log[i];
        const bool nel = log.compare(i, 2, "\xc2\x85") == 0;
        const bool separator = log.compare(i, 3, "\xe2\x80\xa8") == 0 || log.compare(i, 3, "\xe2\x80\xa9") == 0;
        if (c == '\n' || c == '\r' || nel || separator) {
            lines.push_back(std::move(line));
            line.clear();
            i += nel ? 1 : separator ? 2 : 0;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

nlohmann::json disconnectPayload(const std::string& sender, std::int32_t clientType) {
    return *toJson(DisconnectRequest{sender, clientType}, ProtocolVersion{0, 1});
}

class PeerTextLogTest : public OfflineHollinTest {
protected:
    // The part of the log written since the test's start.
    std::string addedLog() const { return readHollinLog().substr(logStart_); }
    void markLogStart() { logStart_ = static_cast<std::size_t>(fs::file_size(hollinLogFile())); }

    void expectNothingForged(const std::string& added) {
        std::size_t forged = 0;
        std::size_t overlong = 0;
        std::string example;
        for (const std::string& line : physicalLines(added)) {
            // Its time stamp tells it from the service's own lines, also where the key lowered it.
            const bool isForged = line.rfind(kForgedLine.substr(0, 27), 0) == 0;
            // A line holds at most a few cut texts.
            const bool isOverlong = line.size() > 16u * 1024u;
            forged += isForged ? 1 : 0;
            overlong += isOverlong ? 1 : 0;
            if ((isForged || isOverlong) && example.empty()) example = line.substr(0, 300);
        }
        EXPECT_EQ(forged, 0u) << example;
        EXPECT_EQ(overlong, 0u) << example;
        EXPECT_EQ(added.find('\x1b'), std::string::npos) << "raw escape";
        EXPECT_EQ(added.find('\0'), std::string::npos) << "raw NUL";
        EXPECT_EQ(added.find("\xe2\x80\xae"), std::string::npos) << "raw bidirectional override";
    }

private:
    std::size_t logStart_ = 0;
};

TEST_F(PeerTextLogTest, HugeFieldsWithControlCharactersForgeNoLineAndAreCut) {
    auto process = startRunning();
    markLogStart();
    const std::vector<HostileText>& texts = hostileTexts();

    // A product whose application name and address carry the texts: "Client added", "Removing client".
    {
        // The address goes in the envelope and in the payload.
        const std::string product = "ipc://Synth2.1" + field(texts[0].text, kRequestBytes / 3);
        const std::string name = field(texts[3].text, kRequestBytes / 3);
        const std::optional<IPCMessageData> connected =
            request(product, "connect", payloadOf(clientData(product, kProductClientType, name)));
        ASSERT_TRUE(connected);
        EXPECT_EQ(connected->messageType, "connectResponse");
        ASSERT_TRUE(request(product, "disconnect", disconnectPayload(product, kProductClientType)));
    }

    // A runtime client at an address that carries a forged line.
    const std::string runtime = "ipc://Synth2.1" + texts[0].text + texts[3].text + std::string(32, 'A');
    const std::optional<IPCMessageData> connected =
        request(runtime, "connect", payloadOf(clientData(runtime, kRuntimeClientType, "synth")));
    ASSERT_TRUE(connected);
    ASSERT_EQ(connected->messageType, "connectResponse");
    ScriptedPeer session(runtime, IPCEndpointType::PairConnect, runtime);

    // One after the other, each answered at once (offline): content with a failure, a version check
    // with the installed version.
    const auto answer = [&session](const std::string& type) {
        for (std::optional<IPCMessageData> message = session.next(std::chrono::milliseconds(kLimit)); message;
             message = session.next(std::chrono::milliseconds(kLimit)))
            if (message->messageType == type) return std::optional<nlohmann::json>(message->payload);
        return std::optional<nlohmann::json>();
    };
    constexpr int kRequests = 20;
    for (int i = 0; i < kRequests; ++i) {
        const HostileText& hostile = texts[static_cast<std::size_t>(i) % texts.size()];
        SCOPED_TRACE(hostile.name);
        const std::string big = field(hostile.text, kRequestBytes / 7);
        AtrionContentRequest content;
        content.company = big;
        content.applicationName = big;
        content.applicationDerivate = big;
        content.applicationVersion = big;
        content.language = big;
        content.licenseType = big;
        content.value = big;
        content.requestID = i;
        ASSERT_FALSE(session.send("downloadAtrionContent", *toJson(content, ProtocolVersion{0, 1})).failed());
        const std::optional<nlohmann::json> contentAnswer = answer("downloadAtrionContentResponse");
        ASSERT_TRUE(contentAnswer);
        const auto contentResult = fromJson<AtrionContentDownloadResult>(*contentAnswer, ProtocolVersion{0, 1});
        ASSERT_TRUE(contentResult);
        EXPECT_EQ(contentResult->requestID, i);
        EXPECT_FALSE(contentResult->success);

        VersionCheckRequest version;
        version.platform = field(hostile.text, kRequestBytes / 3);
        version.version = version.platform;
        version.value = version.platform;
        version.requestID = 100 + i;
        ASSERT_FALSE(session.send("checkUpdateAvailable", *toJson(version, ProtocolVersion{0, 1})).failed());
        const std::optional<nlohmann::json> versionAnswer = answer("checkUpdateAvailableResponse");
        ASSERT_TRUE(versionAnswer);
        const auto versionResult = fromJson<VersionCheckResult>(*versionAnswer, ProtocolVersion{0, 1});
        ASSERT_TRUE(versionResult);
        EXPECT_EQ(versionResult->requestID, 100 + i);
        EXPECT_EQ(versionResult->maintenanceVersion, version.version);
    }
    ASSERT_TRUE(request(runtime, "disconnect", disconnectPayload(runtime, kRuntimeClientType)));
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::string added = addedLog();
            std::size_t removed = 0;
            for (std::size_t at = added.find("Client successfully removed"); at != std::string::npos;
                 at = added.find("Client successfully removed", at + 1))
                ++removed;
            return removed == 2;
        },
        kLimit))
        << addedLog().substr(0, 4000);

    const std::string added = addedLog();
    std::cout << "20 content requests and 20 version checks with 0.9 MB of fields each added " << added.size()
              << " bytes to the log\n";
    expectNothingForged(added);
    EXPECT_LT(added.size(), 256u << 10);
    // The lines that name what the peers sent are there, cut.
    for (const char* line : {"Client added: ", "Removing client ", "Download atrion content requested for: ",
                             "Version check requested for: guid: ", "Notifying client with senderID "}) {
        EXPECT_NE(added.find(line), std::string::npos) << line;
    }
    EXPECT_NE(added.find(" bytes)"), std::string::npos);
    expectPingAnswered();
}

}  // namespace
}  // namespace Brannor::Velk::Testing
