#include "RecordingOpener.h"

#include "TestProcesses.h"

#include <cstdlib>
#include <filesystem>

namespace Brannor::Velk::Testing {

RecordingOpener::RecordingOpener(TempEnvironment& env, const std::string& program)
    : record_(env.tmpDir() + "/" + program + "-record.txt") {
    const std::string bin = env.tmpDir() + "/" + program + "-bin";
    copyExecutable(VELK_FAKE_PROGRAM, bin + "/" + program);
    const char* path = std::getenv("PATH");
    // The old PATH stays behind the new folder, so other programs are still found.
    env.setVariable("PATH", bin + ":" + (path ? path : "/usr/bin:/bin"));
    env.setVariable("VELK_FAKE_RECORD", record_);
}

bool RecordingOpener::started() const { return std::filesystem::exists(record_); }

void RecordingOpener::clear() const {
    std::error_code ignored;
    std::filesystem::remove(record_, ignored);
}

std::optional<RecordingOpener::Start> RecordingOpener::awaitStart(std::chrono::milliseconds limit) const {
    if (!waitUntil([this] { return started(); }, limit)) return std::nullopt;
    auto record = parseRecord(readFile(record_));
    Start start;
    start.arguments = record["arg"];
    for (const std::string& line : record["fd"]) start.descriptors.insert(std::atoi(line.c_str()));
    // A session leader's pid equals its session id; the emptiness check keeps two missing entries
    // from passing as equal.
    start.ownSession = !record["pid"].empty() && record["pid"] == record["sid"];
    return start;
}

}  // namespace Brannor::Velk::Testing
