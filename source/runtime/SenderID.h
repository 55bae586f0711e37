#pragma once

#include <string>
#include <utility>

namespace BrannorRuntime {

// A text that cannot be mixed up with another kind of text.
template <typename Tag>
class StringType {
public:
    StringType() = default;
    explicit StringType(std::string value) : value_(std::move(value)) {}
    const std::string& value() const { return value_; }
    bool operator==(const StringType&) const = default;

private:
    std::string value_;
};

struct SenderIDTag {};
// The address of a runtime client: where a result goes.
using SenderID = StringType<SenderIDTag>;

}  // namespace BrannorRuntime
