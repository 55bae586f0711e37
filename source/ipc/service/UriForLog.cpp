/*
 * Cuts a URI at its query or fragment for logging; with neither, find_first_of gives npos and
 * substr keeps it whole.
 */
#include "ipc/service/UriForLog.h"

#include "foundation/LogText.h"

namespace Brannor::Velk {

std::string uriForLog(std::string_view uri) {
    return textForLog(uri.substr(0, uri.find_first_of("?#")));
}

}  // namespace Brannor::Velk
