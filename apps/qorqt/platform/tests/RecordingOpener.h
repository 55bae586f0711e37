#pragma once

#include "TempEnvironment.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Brannor::Velk::Testing {

// A program (xdg-open unless named) first on PATH, for as long as the environment lives, that
// records how it was started: its arguments, the descriptors it inherited and whether it leads a
// session of its own. It ends at once with code 0.
class RecordingOpener {
public:
    struct Start {
        std::vector<std::string> arguments;
        std::set<int> descriptors;
        bool ownSession = false;
    };

    explicit RecordingOpener(TempEnvironment& env, const std::string& program = "xdg-open");

    // The record of a start, once one is written; nothing after the limit.
    std::optional<Start> awaitStart(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    bool started() const;
    // Forgets the start recorded so far.
    void clear() const;

private:
    std::string record_;
};

}  // namespace Brannor::Velk::Testing
