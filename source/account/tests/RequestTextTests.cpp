/*
 * Checks the text that goes into HTTP requests (query strings, header lines, origins, user agents)
 * and the redaction that trace text passes through before it is logged. Most tests walk a table of
 * input and exact expected output with non-fatal checks, so one run reports each row that differs.
 * The last test goes from the single redaction functions up to the curl trace callback, whose
 * effect is read back from a captured log.
 */
#include "LogCapture.h"
#include "account/CurlTrace.h"
#include "account/HttpRequestText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Brannor::Velk {
namespace {

TEST(RequestText, QueryStringEncodesEachPairInOrder) {
    // An empty value drops the equals sign, so {"a", ""} gives "a", but an empty name keeps it and
    // gives "=v". Encoding works byte by byte: the two UTF-8 bytes c3 bc become %C3%BC. A repeated
    // name stays as two pairs.
    const struct {
        HttpParameterList pairs;
        std::string query;
    } cases[] = {
        {{}, ""},
        {{{"a", ""}, {"b", "x y"}}, "a&b=x%20y"},
        {{{"k", "1"}, {"k", "2"}}, "k=1&k=2"},
        {{{"redirect_uri", "net-brannor-qorvane://login"}}, "redirect_uri=net-brannor-qorvane%3A%2F%2Flogin"},
        {{{"unreserved", "AZaz09-._~"}, {"+&=", "\xc3\xbc/%"}}, "unreserved=AZaz09-._~&%2B%26%3D=%C3%BC%2F%25"},
        {{{"", "v"}}, "=v"},
    };
    for (const auto& c : cases) EXPECT_EQ(buildQueryString(c.pairs), c.query);
}

TEST(RequestText, HeaderLinesHaveNoBlankAfterTheColon) {
    // The colon has to stay for an empty value, because libcurl reads a line that ends at the
    // colon as an order to leave that header out.
    EXPECT_EQ(buildHeaderLines({{"Authorization", "Bearer abc"}, {"Expect", ""}, {"X-Two", "2"}}),
              (std::vector<std::string>{"Authorization:Bearer abc", "Expect:", "X-Two:2"}));
    EXPECT_TRUE(buildHeaderLines({}).empty());
}

TEST(RequestText, SchemeAndHostNeverIncludePathOrQuery) {
    // The result ends before the first slash, question mark or hash after the host, and keeps the
    // port. A scheme other than https, or a missing host, gives an empty string.
    const std::pair<std::string, std::string> cases[] = {
        {"https://dev.localhost:8443/rest/oidc-issuer", "https://dev.localhost:8443"},
        {"https://host", "https://host"},
        {"https://host?code=secret", "https://host"},
        {"https://host#token=secret", "https://host"},
        {"http://plain/path", ""},
        {"", ""},
        {"https://", ""},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(extractSchemeAndHost(url), expected) << url;
}

TEST(RequestText, UserAgentCarriesProductVersionAndSystemAsJson) {
    SystemInfo info;
    info.platform = "Linux";
    info.osMajorVersion = 6;
    info.osMinorVersion = 1;
    info.osBuildNumber = 0;
    info.uiLanguage = "de_DE";
    const auto agent = buildUserAgent("Hollin", info, "https://info.example/page");
    EXPECT_EQ(agent, "Hollin/1.8.1.1383 ({\"OSName\":\"Linux 6\",\"OSVersion\":\"6.1 (0)\",\"UserLanguage\":\"de_DE\"}; "
                     "+https://info.example/page)");

    info.uiLanguage = "x\"y";  // written as JSON, not pasted
    const auto quoted = buildUserAgent("Qorvane", info, "u");
    // The agent text wraps the JSON in parentheses, so the object is cut out from the first to the
    // last brace before parsing.
    const auto json = quoted.substr(quoted.find('{'), quoted.rfind('}') - quoted.find('{') + 1);
    EXPECT_EQ(nlohmann::json::parse(json).at("UserLanguage"), "x\"y");
}

TEST(TraceRedaction, CredentialsAndQueriesNeverReachTheTrace) {
    // Credential headers are matched without regard to case and lose all that follows the colon.
    // Location keeps its target up to the first question mark or hash, since a code or token can
    // follow either one.
    const std::pair<std::string, std::string> headerCases[] = {
        {"Authorization: Bearer abc.def", "Authorization:"},
        {"authorization:Basic dXNlcg==", "authorization:"},
        {"Brannor-ID: 1234-user", "Brannor-ID:"},
        {"BRANNOR-EXP: 1700000000", "BRANNOR-EXP:"},
        {"Cookie: session=1", "Cookie:"},
        {"Set-Cookie: session=1; Path=/", "Set-Cookie:"},
        {"Location: net-brannor-qorvane://login?code=abc&state=x", "Location: net-brannor-qorvane://login"},
        {"Location: https://h/cb#access_token=abc&state=x", "Location: https://h/cb"},
        {"Location: https://h/cb?code=abc#frag", "Location: https://h/cb"},
        {"Content-Type: application/json", "Content-Type: application/json"},
    };
    for (const auto& [line, expected] : headerCases) EXPECT_EQ(redactHeaderLine(line), expected) << line;

    EXPECT_EQ(redactRequestLine("GET /oidc/logout?id_token_hint=eyJ.x.y HTTP/1.1"), "GET /oidc/logout HTTP/1.1");
    EXPECT_EQ(redactRequestLine("POST /oidc/token HTTP/2"), "POST /oidc/token HTTP/2");

    // All sent headers arrive as one block. Each line is redacted by itself, and the blank line at
    // the end yields no entry.
    const std::string block = "GET /a?code=c1 HTTP/1.1\r\nHost: h\r\nAuthorization: Bearer t1\r\nBrannor-ID: u1\r\n"
                              "Brannor-Exp: 99\r\n\r\n";
    EXPECT_EQ(sentHeaderLogLines(block.data(), block.size()),
              (std::vector<std::string>{"GET /a HTTP/1.1", "Host: h", "Authorization:", "Brannor-ID:", "Brannor-Exp:"}));

    // This is an array because the text holds a zero byte: sizeof counts past it, and the minus
    // one drops only the terminator.
    static constexpr char kReceived[] = "X-Server: a\x1b[2Jb\x7f\0c\tend\r\n";
    const std::string received(kReceived, sizeof kReceived - 1);
    Testing::LogCapture log(spdlog::level::debug);
    curlTraceCallback(nullptr, CURLINFO_HEADER_IN, const_cast<char*>(received.data()), received.size(), nullptr);
    // Control bytes come out as visible escapes, so ESC [2J cannot clear the terminal of someone
    // reading the log.
    EXPECT_TRUE(log.contains("debug|Header IN: X-Server: a\\x1b[2Jb\\x7f\\x00c\\tend")) << log.text();

    // Here headers sit in brackets inside a longer message, so a credential ends at its closing
    // bracket and the text after it survives.
    EXPECT_EQ(redactHeaderMentions("[HTTP/2] [1] [authorization: Bearer t] [Brannor-ID: u] [accept: */*]"),
              "[HTTP/2] [1] [authorization:] [Brannor-ID:] [accept: */*]");
    EXPECT_EQ(stripQueries("Issue another request to this URL: 'https://h/p?code=1&x=2' done"),
              "Issue another request to this URL: 'https://h/p' done");
}

}  // namespace
}  // namespace Brannor::Velk
