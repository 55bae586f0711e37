#include "Utf.h"

#include <boost/nowide/utf/convert.hpp>

#include <iterator>

namespace Brannor::Velk {

namespace {

// Boost's decoder takes the byte that broke a sequence with it ("a\xC3z" would lose the z): each
// malformed sequence is replaced, and decoding goes on at the byte that broke it.
template <typename CharOut>
std::basic_string<CharOut> decodeUtf8(std::string_view utf8) {
    namespace utf = boost::nowide::utf;
    using Utf8 = utf::utf_traits<char>;
    std::basic_string<CharOut> result;
    result.reserve(utf8.size());
    auto inserter = std::back_inserter(result);
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    while (p != end) {
        const char* const start = p;
        utf::code_point c = Utf8::decode(p, end);
        if (c == utf::illegal || c == utf::incomplete) {
            c = BOOST_NOWIDE_REPLACEMENT_CHARACTER;
            const char* const stop = p;
            p = start + 1;
            while (p != stop && Utf8::is_trail(*p)) ++p;
        }
        utf::utf_traits<CharOut>::encode(c, inserter);
    }
    return result;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view utf8) { return decodeUtf8<char16_t>(utf8); }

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
    const auto codePoints = decodeUtf8<char32_t>(bytes);
    return boost::nowide::utf::convert_string<char>(codePoints.data(), codePoints.data() + codePoints.size());
}

}  // namespace Brannor::Velk
