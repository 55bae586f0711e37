/*
 * Supplies the lock and the silent default logger for client logging, and turns product texts into
 * bounded file name parts.
 */
#include "client/connection/ClientLogFiles.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

namespace {
constexpr std::size_t kMaxLogFileBaseName = 120;
}  // namespace

std::mutex& clientLoggingMutex() {
    static std::mutex mutex;
    return mutex;
}

void installQuietDefaultLogger() { spdlog::set_default_logger(std::make_shared<spdlog::logger>("")); }

std::string logFileBaseName(const std::string& text) {
    std::string name;
    for (unsigned char c : text) name += (c == '/' || c < 0x20 || c == 0x7F) ? '_' : static_cast<char>(c);
    if (name.size() > kMaxLogFileBaseName) {
        // A three-byte character at 119 to 121 would be split at 120; the cut moves back to 119
        // and drops it whole.
        std::size_t cut = kMaxLogFileBaseName;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // whole characters
        name.resize(cut);
    }
    return name;
}

}  // namespace Brannor::Velk
