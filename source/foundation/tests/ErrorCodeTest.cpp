/*
 * Pins the text and values of error codes and the behaviour of the UTF conversions. The error
 * tests build codes through the factory functions and compare the category by address, so they
 * rely on a single category object. The UTF tests run text in both directions and check what
 * malformed input turns into.
 */
#include "foundation/ErrorCode.h"
#include "foundation/Utf.h"
#include "foundation/VelkErrorCategory.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Brannor::Velk {
namespace {

TEST(ErrorCode, TextForm) {
    struct Case {
        ErrorCode error;
        std::string text;
    };
    // A value of 0 prints SUCCESS even with a message and details. Otherwise the message follows a
    // colon and the details start a new line, and an empty part leaves no separator behind.
    const Case cases[] = {
        {ErrorCode(), "SUCCESS"},
        {ErrorCode(0, velkErrorCategory(), "m", "d"), "SUCCESS"},
        {makeVelkCode(1), "ERROR: GeneralFailure"},
        {makeVelkCode(1, "m"), "ERROR: GeneralFailure: m"},
        {makeVelkCode(1, "", "d"), "ERROR: GeneralFailure\nd"},
        {makeVelkCode(12, "nn_send"), "ERROR: IPC failure: nn_send"},
        {makeVelkCode(13, "x", "y"), "ERROR: VELKError 13: x\ny"},
        {errnoError(2, "open"), "ERROR: " + std::generic_category().message(2) + ": open"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.toString(), c.text);
}

TEST(ErrorCode, DefaultIsSuccessInSystemCategory) {
    const ErrorCode error;
    EXPECT_EQ(error.value, 0);
    EXPECT_FALSE(error.failed());
    EXPECT_EQ(error.category, &std::system_category());
    // Negative values count as failures too, not just positive ones.
    EXPECT_TRUE(makeVelkCode(-5).failed());
}

TEST(VelkErrorCategory, NamesAndMessages) {
    const auto& category = velkErrorCategory();
    EXPECT_STREQ(category.name(), "VelkError");
    // Codes without a text of their own, such as 2, 13 and -1, fall back to "VELKError" and the
    // number.
    const std::pair<int, const char*> table[] = {
        {0, "Success"},
        {1, "GeneralFailure"},
        {2, "VELKError 2"},
        {3, "Error starting Hollin"},
        {4, "Error starting Qorvane"},
        {8, "Error connecting to Hollin"},
        {9, "Hollin not responding"},
        {12, "IPC failure"},
        {13, "VELKError 13"},
        {14, "HTTP failure"},
        {15, "Authorisation failure"},
        {16, "Hollin not quit before update"},
        {17, "No internet for operation"},
        {18, "VELKError 18"},
        {-1, "VELKError -1"},
    };
    for (const auto& [code, text] : table) EXPECT_EQ(category.message(code), text) << code;
    EXPECT_EQ(&velkErrorCategory(), &category);
}

TEST(VelkErrorCategory, MakeVelkErrorFromException) {
    const std::runtime_error e("boom");
    const ErrorCode withContext = makeVelkError(e, "msg", "Reading JSON");
    EXPECT_EQ(withContext.value, 1);
    EXPECT_EQ(withContext.category, &velkErrorCategory());
    EXPECT_EQ(withContext.message, "msg");
    // The context and the exception's text are joined by one space; with an empty context, as
    // below, no space is left in front.
    EXPECT_EQ(withContext.details, "Reading JSON boom");
    EXPECT_EQ(makeVelkError(e, "", "").details, "boom");
}

TEST(Utf, ConversionsKeepNulAndReplaceMalformed) {
    EXPECT_TRUE(utf8ToUtf16("").empty());
    EXPECT_TRUE(utf16ToUtf8(u"").empty());

    // The length is given because a plain literal would end at the NUL and leave only "a".
    const std::string withNul("a\0b", 3);
    const std::u16string wide = utf8ToUtf16(withNul);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[1], u'\0');
    EXPECT_EQ(utf16ToUtf8(wide), withNul);

    // Sequences of two, three and four bytes; the last becomes a surrogate pair, so the result has
    // four UTF-16 units.
    EXPECT_EQ(utf8ToUtf16("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), u"\u00E9\u20AC\U0001F600");
    EXPECT_EQ(utf16ToUtf8(u"\u00E9\u20AC\U0001F600"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");

    // Malformed UTF-8 (a lone continuation byte, a cut sequence) and an unpaired surrogate.
    EXPECT_EQ(utf8ToUtf16("a\x80z"), u"a\uFFFDz");
    // The two bytes of the cut three-byte sequence give one replacement character together, not
    // one each.
    EXPECT_EQ(utf8ToUtf16("a\xE2\x82"), u"a\uFFFD");
    // The character that breaks a sequence is not part of it and survives.
    EXPECT_EQ(utf8ToUtf16("a\xC3z"), u"a\uFFFDz");
    EXPECT_EQ(utf8ToUtf16("a\xE2\x82z"), u"a\uFFFDz");
    // The cut sequence gives one replacement, the bracket survives, and decoding picks up again at
    // the next valid character.
    EXPECT_EQ(utf8ToUtf16("\xF0\x9F(\xC3\xA9"), u"\uFFFD(\u00E9");
    const char16_t lone[] = {u'x', static_cast<char16_t>(0xD800), u'y'};
    EXPECT_EQ(utf16ToUtf8(std::u16string_view(lone, 3)), "x\xEF\xBF\xBDy");
}

TEST(Utf, ToValidUtf8) {
    EXPECT_EQ(toValidUtf8("plain"), "plain");
    EXPECT_EQ(toValidUtf8("\xC3\xA9"), "\xC3\xA9");
    // Neither 0xFF nor 0xFE can start or continue a sequence, so each gets its own replacement,
    // unlike a cut sequence.
    EXPECT_EQ(toValidUtf8("bad\xFF\xFEname"), "bad\xEF\xBF\xBD\xEF\xBF\xBDname");
    EXPECT_EQ(toValidUtf8("Qorv\xC3ne"), "Qorv\xEF\xBF\xBDne");
    EXPECT_EQ(toValidUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace Brannor::Velk
