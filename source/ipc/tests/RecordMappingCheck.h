#pragma once

#include "ipc/ProtocolVersion.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>

namespace Brannor::Velk::Testing {

// A value of another JSON type than the written one, which the typed reads must refuse.
inline nlohmann::json wrongTypeFor(const nlohmann::json& written) {
    if (written.is_string()) return 7;
    if (written.is_boolean()) return "true";
    if (written.is_number()) return "1";
    return 1;  // a nested record: not an object, which its reader treats as missing
}

// The whole contract of one record's mapping: the writer gives exactly `json` (every key, also for a
// default record), the reader gives back `sample`, each required key is needed, each key refuses a
// member of the wrong type, and a missing non-required key takes the default. Keys in writtenWhenSet
// stand only for a present optional field.
template <typename Record>
void checkRecordMapping(const Record& sample, const nlohmann::json& json, const std::set<std::string>& required,
                        const std::set<std::string>& writtenWhenSet = {}) {
    const ProtocolVersion peer;
    const std::optional<nlohmann::json> written = toJson(sample, peer);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, json);
    EXPECT_EQ(fromJson<Record>(json, peer), std::optional<Record>(sample));

    const std::optional<nlohmann::json> defaults = toJson(Record{}, peer);
    ASSERT_TRUE(defaults.has_value());
    EXPECT_EQ(defaults->size(), json.size() - writtenWhenSet.size()) << "a default record writes every key";
    EXPECT_EQ(fromJson<Record>(*defaults, peer), std::optional<Record>(Record{}));

    for (const auto& [key, value] : json.items()) {
        nlohmann::json without = json;
        without.erase(key);
        if (required.count(key)) {
            EXPECT_FALSE(fromJson<Record>(without, peer).has_value()) << "missing required " << key;
        } else {
            const std::optional<Record> read = fromJson<Record>(without, peer);
            ASSERT_TRUE(read.has_value()) << "missing optional " << key;
            if (writtenWhenSet.count(key)) {
                EXPECT_FALSE(toJson(*read, peer)->contains(key)) << key;
            } else {
                EXPECT_EQ(toJson(*read, peer)->at(key), defaults->at(key)) << key;
            }
        }
        nlohmann::json wrong = json;
        wrong[key] = wrongTypeFor(value);
        if (!value.is_object()) {
            EXPECT_FALSE(fromJson<Record>(wrong, peer).has_value()) << "wrong type for " << key;
        }
        nlohmann::json nulled = json;
        nulled[key] = nullptr;
        if (!value.is_object()) {
            EXPECT_FALSE(fromJson<Record>(nulled, peer).has_value()) << "null for " << key;
        }
    }
    for (const auto& key : required) EXPECT_TRUE(json.contains(key)) << key;

    nlohmann::json extra = json;
    extra["unknownKey"] = {{"deep", true}};
    EXPECT_EQ(fromJson<Record>(extra, peer), std::optional<Record>(sample));
    for (const nlohmann::json& notObject : {nlohmann::json(nullptr), nlohmann::json::array({json}), nlohmann::json("{}")}) {
        if (!required.empty()) {
            EXPECT_FALSE(fromJson<Record>(notObject, peer).has_value()) << notObject.dump();
        }
    }
}

}  // namespace Brannor::Velk::Testing
