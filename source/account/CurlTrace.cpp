#include "account/CurlTrace.h"

#include "foundation/LogText.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace Brannor::Velk {

namespace {

// Headers whose values are credentials or identify the signed-in user.
constexpr std::array<std::string_view, 7> kSecretHeaders = {
    "authorization", "proxy-authorization", "brannor-id", "brannor-exp", "cookie", "set-cookie", "x-api-token"};

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// One line as libcurl hands it over: its line end goes, and the rest is escaped and cut as every
// outside text is, so that no terminal sequence or forged line reaches the log.
std::string lineForLog(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return textForLog(text);
}

bool endsQuery(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '>' || c == '#';
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string redactHeaderMentions(const std::string& text) {
    // Informational text may quote request headers, e.g. "[authorization: Bearer x]".
    std::string out = text;
    for (const auto secret : kSecretHeaders) {
        const std::string pattern = std::string(secret) + ":";
        for (auto at = lowered(out).find(pattern); at != std::string::npos; at = lowered(out).find(pattern, at + 1)) {
            const auto valueStart = at + pattern.size();
            const auto valueEnd = out.find(']', valueStart);
            out.erase(valueStart, valueEnd == std::string::npos ? std::string::npos : valueEnd - valueStart);
        }
    }
    return out;
}

namespace {

// Drops every part of the text that starts with one of the starters and runs to the end of the URL.
std::string stripUrlParts(const std::string& text, std::string_view starters) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (starters.find(text[i]) != std::string_view::npos) {
            ++i;
            while (i < text.size() && !endsQuery(text[i])) ++i;
            continue;
        }
        out += text[i++];
    }
    return out;
}

}  // namespace

std::string stripQueries(const std::string& text) { return stripUrlParts(text, "?"); }

std::string redactHeaderLine(const std::string& line) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) return stripQueries(line);
    std::string_view name(line.data(), colon);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
    for (const auto secret : kSecretHeaders) {
        if (equalsIgnoreCase(name, secret)) return line.substr(0, colon + 1);
    }
    // A received Location may carry tokens in its fragment as well as in its query.
    return stripUrlParts(line, "?#");
}

std::string redactRequestLine(const std::string& line) {
    // METHOD SP target SP version: only the target can carry a query.
    const auto firstBlank = line.find(' ');
    if (firstBlank == std::string::npos) return stripQueries(line);
    const auto targetEnd = line.find(' ', firstBlank + 1);
    std::string target = line.substr(firstBlank + 1, targetEnd == std::string::npos ? std::string::npos
                                                                                     : targetEnd - firstBlank - 1);
    if (const auto q = target.find('?'); q != std::string::npos) target.erase(q);
    std::string rest = targetEnd == std::string::npos ? std::string() : line.substr(targetEnd);
    return line.substr(0, firstBlank + 1) + target + stripQueries(rest);
}

std::vector<std::string> sentHeaderLogLines(const char* data, std::size_t size) {
    // libcurl hands over the whole header block at once: redact line by line before the line
    // breaks go, or a credential could hide behind the end of the previous line.
    std::vector<std::string> lines;
    std::string_view block(data, size);
    bool first = true;
    while (!block.empty()) {
        const auto end = block.find('\n');
        const auto raw = lineForLog(block.substr(0, end));
        block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
        if (raw.empty()) continue;
        lines.push_back(first ? redactRequestLine(raw) : redactHeaderLine(raw));
        first = false;
    }
    return lines;
}

int curlTraceCallback(CURL*, curl_infotype kind, char* data, std::size_t size, void*) {
    try {
        switch (kind) {
        case CURLINFO_TEXT:
            spdlog::info("{}", redactHeaderMentions(stripQueries(lineForLog(std::string_view(data, size)))));
            break;
        case CURLINFO_HEADER_IN:
            spdlog::debug("Header IN: {}", redactHeaderLine(lineForLog(std::string_view(data, size))));
            break;
        case CURLINFO_HEADER_OUT:
            for (const auto& line : sentHeaderLogLines(data, size)) spdlog::debug("Header OUT: {}", line);
            break;
        case CURLINFO_DATA_IN:
            spdlog::debug("Data IN: {} bytes", size);
            break;
        case CURLINFO_DATA_OUT:
            spdlog::debug("Data OUT: {} bytes", size);
            break;
        case CURLINFO_SSL_DATA_IN:
            spdlog::debug("SSL Data IN: {} bytes", size);
            break;
        case CURLINFO_SSL_DATA_OUT:
            spdlog::debug("SSL Data OUT: {} bytes", size);
            break;
        default:
            spdlog::warn("Unknown debug type: {}", static_cast<int>(kind));
            break;
        }
    } catch (...) {
        // Logging must never abort a transfer.
    }
    return 0;
}

}  // namespace Brannor::Velk
