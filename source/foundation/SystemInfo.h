#pragma once

#include <cstdint>
#include <string>

namespace Brannor::Velk {

struct SystemInfo {
    std::string platform;
    std::int32_t osMajorVersion = 0;
    std::int32_t osMinorVersion = 0;
    std::int32_t osBuildNumber = 0;
    std::string uiLanguage;  // "<ISO 639>_<ISO 3166>", a missing half left out
};

// Built once per process.
const SystemInfo& getSystemInfo();

// The parts of a kernel release text ("6.1.0-18-amd64" gives 6, 1, 0) and of a locale name
// ("de_DE.UTF-8@euro" gives "de_DE"); exposed for tests.
void parseKernelRelease(const std::string& release, SystemInfo& info);
std::string uiLanguageFromLocale(const std::string& localeName);

}  // namespace Brannor::Velk
