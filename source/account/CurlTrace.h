#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

namespace Brannor::Velk {

// Text of the debug trace with the secrets taken out: the value of every header that carries
// credentials and every query part (a query may carry an authorization code or a token).
std::string stripQueries(const std::string& text);
std::string redactHeaderLine(const std::string& line);
// Informational text with the values of credential headers it quotes taken out.
std::string redactHeaderMentions(const std::string& text);
// The request line without its query: "GET /path?code=x HTTP/1.1" gives "GET /path HTTP/1.1".
std::string redactRequestLine(const std::string& line);

// The lines logged for one block of sent headers, each redacted.
std::vector<std::string> sentHeaderLogLines(const char* data, std::size_t size);

// CURLOPT_DEBUGFUNCTION; always returns 0.
int curlTraceCallback(CURL* handle, curl_infotype kind, char* data, std::size_t size, void* userData);

}  // namespace Brannor::Velk
