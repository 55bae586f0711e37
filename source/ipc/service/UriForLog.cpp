#include "ipc/service/UriForLog.h"

namespace Brannor::Velk {

std::string uriForLog(std::string_view uri) {
    return std::string(uri.substr(0, uri.find_first_of("?#")));
}

}  // namespace Brannor::Velk
