/*
 * Counts the processes that have a module loaded on a thread of its own, so that the caller's wait
 * has a limit. poll() starts a Scan, waits for it and takes its number; a Scan that is no longer
 * wanted but still running moves to dropped_, where a later poll() removes it once it has ended.
 */
#include "ModuleScanner.h"

#include "foundation/process/ProcessLookup.h"

#include <system_error>

namespace Brannor::Velk {

std::uint64_t countProcessesWithModule(const std::string& module) {
    if (module.empty()) return 0;
    std::vector<std::string> processes;
    isProcessRunningWithPath(module, &processes);
    return processes.size();
}

ModuleScanner::ModuleScanner(Counter counter) : counter_(std::move(counter)) {}

ModuleScanner::~ModuleScanner() = default;

// A future without a result to wait for counts as ready.
bool ModuleScanner::Scan::isReady() const {
    return !count.valid() || count.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
}

// A future from std::async blocks in its destructor until its thread ends, so a running scan is
// parked instead of destroyed.
void ModuleScanner::drop() {
    if (current_ && !current_->isReady()) dropped_.push_back(std::move(current_));
    current_.reset();
}

std::optional<std::uint64_t> ModuleScanner::poll(const std::string& module, std::chrono::milliseconds limit) {
    std::erase_if(dropped_, [](const std::unique_ptr<Scan>& scan) { return scan->isReady(); });
    if (current_ && current_->module != module) drop();
    if (!current_) {
        current_ = std::make_unique<Scan>();
        current_->module = module;
        try {
            current_->count = std::async(std::launch::async, counter_, module);
        } catch (const std::system_error&) {
            // No thread to be had: count here rather than never.
            std::promise<std::uint64_t> result;
            result.set_value(counter_(module));
            current_->count = result.get_future();
        }
    }
    if (current_->count.wait_for(limit) != std::future_status::ready) return std::nullopt;
    const std::uint64_t count = current_->count.get();
    current_.reset();
    return count;
}

}  // namespace Brannor::Velk
