#include "client/corlin/ClientLogging.h"

#include "client/connection/ClientLogFiles.h"
#include "client/corlin/ForwardingSink.h"
#include "foundation/Logging.h"
#include "velk/IClientLogCallback.h"

#include <spdlog/spdlog.h>


namespace Brannor::Velk {

namespace {

int attachCount = 0;

// The product's log target on its host context, with the reference of the query.
IClientLogCallback* findTarget(IOrbase* hostContext) {
    if (!hostContext) return nullptr;
    void* found = nullptr;
    if (hostContext->queryInterface(IClientLogCallback::iid, &found) != kOrbaseOk || !found) return nullptr;
    return static_cast<IClientLogCallback*>(found);
}

ForwardingSink* forwardingSinkOf(const std::shared_ptr<spdlog::logger>& logger) {
    if (!logger || logger->sinks().empty()) return nullptr;
    return dynamic_cast<ForwardingSink*>(logger->sinks().front().get());
}

}  // namespace

void ensureQuietDefaultLogger() {
    std::lock_guard lock(clientLoggingMutex());
    if (!spdlog::default_logger_raw()) installQuietDefaultLogger();
}

void attachClientLogger(IOrbase* hostContext, const std::string& fileBaseName) {
    std::lock_guard lock(clientLoggingMutex());
    ++attachCount;
    if (std::shared_ptr<spdlog::logger> existing = spdlog::get(kClientLoggerName)) {
        if (IClientLogCallback* target = findTarget(hostContext)) {
            if (ForwardingSink* sink = forwardingSinkOf(existing)) sink->addTarget(target);
            target->release();
        }
        return;
    }
    auto logger = std::make_shared<spdlog::logger>(kClientLoggerName);
    auto sink = std::make_shared<ForwardingSink>();
    logger->sinks().push_back(sink);
    if (IClientLogCallback* target = findTarget(hostContext)) {
        sink->addTarget(target);
        target->release();
    }
    // Its error line, if any, goes through the quiet default logger and is not forwarded.
    addTimestampedFileSink(logger, logFileBaseName(fileBaseName), "Clients", 10, false, "");
    logger->set_level(spdlog::level::info);
    spdlog::set_default_logger(logger);
    spdlog::flush_on(spdlog::level::debug);
}

void detachClientLogger(IOrbase* hostContext) {
    std::lock_guard lock(clientLoggingMutex());
    std::shared_ptr<spdlog::logger> existing = spdlog::get(kClientLoggerName);
    if (!existing) return;
    --attachCount;
    IClientLogCallback* target = findTarget(hostContext);
    if (target) {
        if (ForwardingSink* sink = forwardingSinkOf(existing)) sink->removeTarget(target);
    }
    if (attachCount <= 0) {
        spdlog::drop(kClientLoggerName);
        installQuietDefaultLogger();
    }
    if (target) target->release();
}

int clientLoggerAttachCount() {
    std::lock_guard lock(clientLoggingMutex());
    return attachCount;
}

}  // namespace Brannor::Velk
