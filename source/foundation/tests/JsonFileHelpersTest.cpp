/*
 * Exercises loading, saving and parsing of JSON, with success or failure told by the returned
 * ErrorCode. The tests that use the disk create a TempEnvironment first and keep their files under
 * its root. Loading is checked for its error category and for what it leaves in the target object,
 * saving by comparing the exact bytes or by loading the file again.
 */
#include "foundation/JsonFileHelpers.h"
#include "foundation/VelkErrorCategory.h"

#include "TempEnvironment.h"

#include <gtest/gtest.h>

namespace Brannor::Velk {
namespace {

using Testing::readFile;
using Testing::TempEnvironment;
using Testing::writeFile;

TEST(JsonFileHelpers, LoadTable) {
    TempEnvironment env;
    struct Case {
        const char* name;
        std::optional<std::string> content;  // nullopt: no file
        int value;
        bool velkCategory;
    };
    const Case cases[] = {
        {"missing", std::nullopt, ENOENT, false},
        {"empty", "", 1, true},
        {"damaged", "{\"refresh\": \"SECRETVALUE", 1, true},
        {"comment", "{/* c */ \"a\": 1}", 1, true},
        {"trailing", "{\"a\": 1} trailing text", 0, false},
        {"array", "[1, 2]", 0, false},
    };
    for (const auto& c : cases) {
        const std::string path = env.root() + "/" + c.name + ".json";
        if (c.content) writeFile(path, *c.content);
        // The target starts with a stale key, so the checks below can tell a replaced value from
        // an untouched one: "missing" must end as an empty object, "trailing" as {"a": 1} without
        // "old".
        nlohmann::json json = nlohmann::json::object({{"old", 1}});
        const ErrorCode error = loadJsonFromFile(path, json);
        EXPECT_EQ(error.value, c.value) << c.name;
        if (c.value != 0) {
            EXPECT_EQ(error.category, c.velkCategory ? &velkErrorCategory() : &std::generic_category()) << c.name;
            // The error text never repeats the file's content.
            EXPECT_EQ(error.toString().find("SECRETVALUE"), std::string::npos) << error.toString();
            if (c.velkCategory) {
                EXPECT_EQ(error.message, path);
            }
        }
        if (std::string(c.name) == "missing") {
            EXPECT_TRUE(json.is_object() && json.empty());
        }
        if (std::string(c.name) == "trailing") {
            EXPECT_EQ(json, nlohmann::json({{"a", 1}}));
        }
    }
}

TEST(JsonFileHelpers, SaveCreatesFoldersAndIndentsByFour) {
    TempEnvironment env;
    // Neither a nor b exists yet, so the save has to create both levels.
    const std::string path = env.root() + "/a/b/c.json";
    const nlohmann::json json = {{"outer", {{"inner", "\u00e9"}}}, {"n", 1}};
    ASSERT_FALSE(saveJsonToFile(json, path).failed());
    // nlohmann::json keeps object keys sorted, so "n" comes before "outer" although it was given
    // second.
    EXPECT_EQ(readFile(path), "{\n    \"n\": 1,\n    \"outer\": {\n        \"inner\": \"\u00e9\"\n    }\n}\n");

    // The second text is shorter than the first, so bytes left over from the earlier save would
    // show up here.
    ASSERT_FALSE(saveJsonToFile(nlohmann::json{{"x", 1}}, path).failed());
    EXPECT_EQ(readFile(path), "{\n    \"x\": 1\n}\n");

    EXPECT_EQ(saveJsonToFile(json, "bare.json").value, 1);
}

TEST(JsonFileHelpers, SaveNeverThrowsOnInvalidUtf8) {
    TempEnvironment env;
    const std::string path = env.root() + "/bad.json";
    // The byte 0xFF cannot occur in UTF-8, and the library's dump() throws on it unless told to
    // replace or ignore such bytes.
    const nlohmann::json json = {{"name", std::string("bad\xFF")}};
    ASSERT_FALSE(saveJsonToFile(json, path).failed());
    nlohmann::json back;
    ASSERT_FALSE(loadJsonFromFile(path, back).failed());
    // The single bad byte comes back as the three bytes of U+FFFD, the replacement character.
    EXPECT_EQ(back["name"], "bad\xEF\xBF\xBD");
}

TEST(JsonFileHelpers, ParseErrorNamesPositionOnly) {
    nlohmann::json json;
    // The unquoted word makes the parser fail right at the secret part, where an error text would
    // most easily quote it.
    const ErrorCode error = parseJsonText("{\"token\": tok3n}", json, "access.txt");
    EXPECT_EQ(error.value, 1);
    EXPECT_EQ(error.message, "access.txt");
    EXPECT_EQ(error.details.find("tok3n"), std::string::npos) << error.details;
    EXPECT_NE(error.details.find("byte"), std::string::npos);
}

}  // namespace
}  // namespace Brannor::Velk
