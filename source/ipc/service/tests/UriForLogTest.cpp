/*
 * Checks how a URI is made fit for a log line: the part from ? or # on is dropped, a line break is
 * escaped, and long text is cut with its full length told.
 */
#include "foundation/LogText.h"
#include "ipc/service/UriForLog.h"

#include <gtest/gtest.h>

namespace Brannor::Velk {
namespace {

TEST(UriForLog, QueryAndFragmentAreLeftOutAndLongUrisCut) {
    const std::string path(8u << 20, 'p');
    // The scheme with its :// is 22 bytes and counts towards kLogTextBound, so kLogTextBound - 22
    // letters stay; the length told is 22 + 8388608 = 8388630.
    const struct {
        std::string uri;
        std::string logged;
    } cases[] = {
        {"net-brannor-qorvane://login/?code=SECRET&state=x", "net-brannor-qorvane://login/"},
        {"net-brannor-qorvane://signin#SECRET", "net-brannor-qorvane://signin"},
        {"net-brannor-qorvane://a\nforged line", "net-brannor-qorvane://a\\nforged line"},
        {"net-brannor-qorvane://" + path, "net-brannor-qorvane://" + std::string(kLogTextBound - 22, 'p') +
                                              "... (" + std::to_string(22 + path.size()) + " bytes)"},
        // The length told is that of what may be logged, never of the query.
        {"net-brannor-qorvane://login?" + path, "net-brannor-qorvane://login"},
    };
    for (const auto& c : cases) EXPECT_EQ(uriForLog(c.uri), c.logged) << c.uri.substr(0, 60);
}

}  // namespace
}  // namespace Brannor::Velk
