/*
 * Collects the platform, kernel version and user interface language once, and hands out the same
 * object afterwards. The first call to the getter runs the builder, which passes the kernel
 * release and the chosen locale name through the two public parsers. Later changes to the
 * environment therefore do not show.
 */
#include "SystemInfo.h"

#include <cstdlib>
#include <sys/utsname.h>

namespace Brannor::Velk {

namespace {

// Leaves pos on the first character that is not a digit, so the caller can test for a separator
// there. No digit gives 0 and leaves pos alone.
std::int32_t leadingNumber(const std::string& text, std::size_t& pos) {
    std::int64_t value = 0;
    bool any = false;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (value < 1000000000) value = value * 10 + (text[pos] - '0');
        ++pos;
        any = true;
    }
    return any ? static_cast<std::int32_t>(value) : 0;
}

// Compares plain ranges because isalpha depends on the C locale.
bool isAsciiLetters(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

SystemInfo buildSystemInfo() {
    SystemInfo info;
    info.platform = "Linux";
    struct utsname name {};
    if (::uname(&name) == 0) parseKernelRelease(name.release, info);
    // The same order of precedence as the C library's message catalogues.
    std::string locale;
    // A variable that is set but empty counts as unset: an empty LC_ALL with LANG=de_DE.UTF-8
    // gives de_DE.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    info.uiLanguage = uiLanguageFromLocale(locale);
    return info;
}

}  // namespace

// Each part needs a dot right where the previous one stopped, so "6.1-rc2" gives 6, 1, 0.
void parseKernelRelease(const std::string& release, SystemInfo& info) {
    std::size_t pos = 0;
    info.osMajorVersion = leadingNumber(release, pos);
    info.osMinorVersion = (pos < release.size() && release[pos] == '.') ? leadingNumber(release, ++pos) : 0;
    info.osBuildNumber = (pos < release.size() && release[pos] == '.') ? leadingNumber(release, ++pos) : 0;
}

std::string uiLanguageFromLocale(const std::string& localeName) {
    // language[_territory][.codeset][@modifier]; "C" and "POSIX" name no language.
    std::string base = localeName.substr(0, localeName.find_first_of(".@"));
    const auto underscore = base.find('_');
    std::string language = base.substr(0, underscore);
    std::string country = underscore == std::string::npos ? std::string() : base.substr(underscore + 1);
    // The underscore stays even when a half is cleared: "de" gives "de_" and "C" gives "_".
    if (language == "C" || language == "POSIX" || !isAsciiLetters(language)) language.clear();
    if (!isAsciiLetters(country)) country.clear();
    return language + "_" + country;
}

// Initialisation of a local static is thread-safe, so concurrent first callers get one finished
// object.
const SystemInfo& getSystemInfo() {
    static const SystemInfo info = buildSystemInfo();
    return info;
}

}  // namespace Brannor::Velk
