// Texts of the products and of the online services reach the content service's log lines only
// escaped and cut, whatever they hold and however long they are.
#include "RuntimeTestSupport.h"

#include "foundation/Utf.h"

#include <gtest/gtest.h>

#include <string_view>

namespace Brannor::Velk::Testing {
namespace {

constexpr const char* kVersionPath = "/versioncheck/linux/5e2a9c1d-synth";

struct HostileText {
    const char* name;
    std::string text;
    bool validUtf8 = true;  // what a JSON text can carry
};

const std::vector<HostileText>& hostileTexts() {
    static const std::vector<HostileText> texts = {
        {"CR LF", "\r\n[2024-01-31 08:45:00 +0000] [error] [1] FORGED LINE\r\n"},
        {"escape sequences", "\x1b[2J\x1b]0;title\x07"},
        {"next line (C1)", "\xc2\x85[error] FORGED"},
        {"line separator", "\xe2\x80\xa8[error] FORGED\xe2\x80\xa9"},
        {"bidirectional override", "\xe2\x80\xae" "dlrow"},
        {"bytes that are no UTF-8", "\xff\xfe\xc0\xaf\xed\xa0\x80", false},
    };
    return texts;
}

// The text repeated to about the given size.
std::string repeatedTo(const std::string& text, std::size_t size) {
    std::string repeated;
    while (repeated.size() < size) repeated += "v" + text;
    return repeated;
}
// Texts in answers may be large (an answer of the version service is at most 1 MiB); texts that a
// request puts into a URL are kept to what servers take in a request line, past the cut all the same.
constexpr std::size_t kLargeAnswerText = 200 * 1000;
constexpr std::size_t kLargeUrlText = 8 * 1024;

// Why a logged message could forge a line or act on a terminal or viewer; empty when it cannot.
std::string unsafePartOf(std::string_view message) {
    // The line breaks of the service's own: before a logged answer, and between libcurl's text for
    // a code and its error buffer.
    constexpr std::string_view kJsonLine = "Version checker json:\n";
    if (message.starts_with(kJsonLine)) message.remove_prefix(kJsonLine.size());
    std::string withoutOwnBreak(message);
    if (message.starts_with("Request http ")) {
        if (const auto lineBreak = withoutOwnBreak.find('\n'); lineBreak != std::string::npos)
            withoutOwnBreak[lineBreak] = ' ';
    }
    message = withoutOwnBreak;
    if (message.size() > 16 * 1024) return "longer than a few cut texts";
    if (toValidUtf8(message) != message) return "bytes that are no UTF-8";
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return "control character " + std::to_string(byte);
    }
    for (const std::string_view acting : {"\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xae"}) {
        if (message.find(acting) != std::string_view::npos) return "character that acts on the line";
    }
    return {};
}

class OutsideTextLogTest : public RuntimeServiceTest {
protected:
    void expectEveryLineSafe(const LogCapture& log) {
        for (const auto& [level, message] : log.entries()) {
            EXPECT_EQ(unsafePartOf(message), "") << message.substr(0, 300);
        }
    }
};

TEST_F(OutsideTextLogTest, TextsOfTheVersionServiceAndOfTheRequestAreCutAndEscaped) {
    LogCapture log;
    int requestID = 0;
    for (const HostileText& hostile : hostileTexts()) {
        SCOPED_TRACE(hostile.name);
        for (const std::string& text : {hostile.text, repeatedTo(hostile.text, kLargeAnswerText)}) {
            if (hostile.validUtf8) {
                // In the answer of the version service, which is logged whole.
                const nlohmann::json answer = {{"minor", {{"version", text}, {"more-info-link", text}}}};
                addFault({.path = kVersionPath, .status = 200, .body = answer.dump(), .times = 1});
                EXPECT_EQ(checkVersion(versionRequest(++requestID)).maintenanceVersion, text);
            }
            // In a server error.
            addFault({.path = kVersionPath, .status = 500, .body = text, .times = 1});
            EXPECT_EQ(checkVersion(versionRequest(++requestID)).maintenanceVersion, "2.1.0");
        }
        // In what the product asked, which also goes into the URL.
        for (const std::string& text : {hostile.text, repeatedTo(hostile.text, kLargeUrlText)}) {
            VersionCheckRequest request = versionRequest(++requestID, text);
            request.platform = text;
            request.value = text;
            EXPECT_EQ(checkVersion(request).requestID, requestID);
        }
    }
    expectEveryLineSafe(log);
    for (const char* line : {"Version checker json:\n{", "Version check requested for: guid: ",
                             "Checking if update available for: ", "Version check request failed: "}) {
        EXPECT_TRUE(log.anyLineContains(line)) << line;
    }
    EXPECT_TRUE(log.anyLineContains(" bytes)")) << "nothing was cut";
}

TEST_F(OutsideTextLogTest, TextsOfTheContentServiceAndOfTheRequestAreCutAndEscaped) {
    LogCapture log;
    int requestID = 0;
    for (const HostileText& hostile : hostileTexts()) {
        SCOPED_TRACE(hostile.name);
        for (const bool large : {false, true}) {
            const std::string text = large ? repeatedTo(hostile.text, kLargeAnswerText) : hostile.text;
            if (hostile.validUtf8) {
                // In the image values of a document: as a value without an image name, and as an
                // image name, which goes into the image's URL.
                const std::string name = "pic" + (large ? repeatedTo(hostile.text, kLargeUrlText) : text) + ".png";
                scriptContent({{"a", {{"image", name}}}, {"b", {{"image", text + "/"}}}}, "en", 1);
                downloadContent(contentRequest(++requestID));
            }
            // In a server error.
            addFault({.path = contentPath(), .status = 500, .body = text, .times = 1});
            downloadContent(contentRequest(++requestID));
        }
        // In the fields of a request that are one element of the cache's paths (a control
        // character refuses a request before anything but its key is logged), which also go into
        // the URL.
        for (const std::string& text : {hostile.text, repeatedTo(hostile.text, kLargeUrlText)}) {
            if (!hostile.validUtf8) continue;
            AtrionContentRequest request = contentRequest(++requestID, "en");
            request.applicationDerivate = text;
            request.value = text;
            downloadContent(request);
        }
    }
    expectEveryLineSafe(log);
    for (const char* line : {"Download atrion content requested for: ", "Downloading atrion content for: ",
                             "Can't extract image file name from ", "Downloading https://",
                             "Atrion content JSON download failed: "}) {
        EXPECT_TRUE(log.anyLineContains(line)) << line;
    }
    EXPECT_TRUE(log.anyLineContains(" bytes)")) << "nothing was cut";
}

}  // namespace
}  // namespace Brannor::Velk::Testing
