#include "Utf.h"

#include <boost/nowide/utf/convert.hpp>

namespace Brannor::Velk {

std::u16string utf8ToUtf16(std::string_view utf8) {
    return boost::nowide::utf::convert_string<char16_t>(utf8.data(), utf8.data() + utf8.size());
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    // The decoder takes the unit after a lone high surrogate with it; mark unpaired surrogates
    // first so that only they are replaced.
    std::u16string checked(utf16);
    for (std::size_t i = 0; i < checked.size(); ++i) {
        const char16_t unit = checked[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < checked.size() && checked[i + 1] >= 0xDC00 && checked[i + 1] <= 0xDFFF) {
            ++i;
        } else if (high || low) {
            checked[i] = 0xFFFD;
        }
    }
    return boost::nowide::utf::convert_string<char>(checked.data(), checked.data() + checked.size());
}

std::string toValidUtf8(std::string_view bytes) {
    // Decoding to code points replaces every malformed sequence; encoding back gives valid UTF-8.
    const auto codePoints = boost::nowide::utf::convert_string<char32_t>(bytes.data(), bytes.data() + bytes.size());
    return boost::nowide::utf::convert_string<char>(codePoints.data(), codePoints.data() + codePoints.size());
}

}  // namespace Brannor::Velk
