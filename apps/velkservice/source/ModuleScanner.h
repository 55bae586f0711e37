#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Brannor::Velk {

// How many processes have the module loaded (0 for an empty module).
std::uint64_t countProcessesWithModule(const std::string& module);

// The background counts of the shutdown-for-installation request: one running count at a time,
// and only a count started for the current request and module is ever taken. Counts of earlier
// requests are left to end on their own; destruction waits for every count.
class ModuleScanner {
public:
    using Counter = std::function<std::uint64_t(const std::string&)>;
    explicit ModuleScanner(Counter counter = countProcessesWithModule);
    ~ModuleScanner();
    ModuleScanner(const ModuleScanner&) = delete;
    ModuleScanner& operator=(const ModuleScanner&) = delete;

    // A request replaced or closed: the running count no longer counts.
    void drop();
    // Starts a count of module when none runs for it, then waits up to the limit for it. A count
    // that is there is taken, and the next poll starts a new one.
    std::optional<std::uint64_t> poll(const std::string& module, std::chrono::milliseconds limit);
    bool isRunning() const { return current_ != nullptr; }

private:
    struct Scan {
        std::string module;
        std::future<std::uint64_t> count;
        bool isReady() const;
    };

    Counter counter_;
    std::unique_ptr<Scan> current_;
    std::vector<std::unique_ptr<Scan>> dropped_;
};

}  // namespace Brannor::Velk
