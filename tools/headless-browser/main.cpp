// A stand-in for the user's browser in tests: put first on PATH as "xdg-open", it opens the
// sign-in page, follows it to the app's redirect URI and hands that URI to the service the way
// the desktop app does for a real browser.
//
//   xdg-open URL        (BRANNOR_VELK_EXTRA_CA_FILE: the authorities to trust)

#include "HeadlessBrowser.h"
#include "ipc/service/ProtocolHandlerReceiverSocket.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace Brannor::Velk;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xdg-open URL\n");
        return 1;
    }
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) return 4;
    const char* caFile = std::getenv("BRANNOR_VELK_EXTRA_CA_FILE");
    const auto result = HeadlessBrowser::followToAppRedirect(argv[1], caFile ? caFile : "");
    curl_global_cleanup();
    if (!result.ok) {
        std::fprintf(stderr, "velk-headless-browser: %s\n", result.error.c_str());
        return 2;
    }
    // A service that is just starting may not listen yet: a failed send is tried again.
    ErrorCode sent = sendProtocolHandlerUri(result.appUri);
    for (int attempt = 0; sent.failed() && attempt < 40; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sent = sendProtocolHandlerUri(result.appUri);
    }
    if (sent.failed()) {
        std::fprintf(stderr, "velk-headless-browser: hand-over failed: %s\n", sent.toString().c_str());
        return 3;
    }
    return 0;
}
