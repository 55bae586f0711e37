/*
 * Sets up one shared logger for the client services of the process and sends its records to a file
 * and to the log targets of the host contexts. The first attach builds the logger, later ones only
 * add their target, and the last detach replaces it with a quiet default. The count and the logger
 * change under one mutex, so each attach needs its own detach, even when it found no target.
 */
#include "client/corlin/ClientLogging.h"

#include "client/connection/ClientLogFiles.h"
#include "client/corlin/ForwardingSink.h"
#include "foundation/Logging.h"
#include "velk/IClientLogCallback.h"

#include <spdlog/spdlog.h>


namespace Brannor::Velk {

namespace {

// Read and changed only under clientLoggingMutex.
int attachCount = 0;

// The product's log target on its host context, with the reference of the query.
IClientLogCallback* findTarget(IOrbase* hostContext) {
    if (!hostContext) return nullptr;
    void* found = nullptr;
    if (hostContext->queryInterface(IClientLogCallback::iid, &found) != kOrbaseOk || !found) return nullptr;
    return static_cast<IClientLogCallback*>(found);
}

std::shared_ptr<ForwardingSink> forwardingSinkOf(const std::shared_ptr<spdlog::logger>& logger) {
    if (!logger || logger->sinks().empty()) return nullptr;
    // Looks at the first sink only, so the forwarding sink has to stay in front of the file sink.
    return std::dynamic_pointer_cast<ForwardingSink>(logger->sinks().front());
}

}  // namespace

void ensureQuietDefaultLogger() {
    std::lock_guard lock(clientLoggingMutex());
    if (!spdlog::default_logger_raw()) installQuietDefaultLogger();
}

IClientLogCallback* attachClientLogger(IOrbase* hostContext, const std::string& fileBaseName) {
    std::lock_guard lock(clientLoggingMutex());
    ++attachCount;
    IClientLogCallback* target = findTarget(hostContext);
    std::shared_ptr<spdlog::logger> logger = spdlog::get(kClientLoggerName);
    if (logger) {
        // The file stays named after the first attach; a later fileBaseName is not used.
        if (std::shared_ptr<ForwardingSink> sink = forwardingSinkOf(logger); sink && target) sink->addTarget(target);
    } else {
        logger = std::make_shared<spdlog::logger>(kClientLoggerName);
        auto sink = std::make_shared<ForwardingSink>();
        logger->sinks().push_back(sink);
        if (target) sink->addTarget(target);
        // Its error line, if any, goes through the quiet default logger and is not forwarded.
        addTimestampedFileSink(logger, logFileBaseName(fileBaseName), "Clients", 10, false, "");
        logger->set_level(spdlog::level::info);
        // Also registers the logger under its name, which is how later calls find it through
        // spdlog::get.
        spdlog::set_default_logger(logger);
        // Reaches loggers already registered, so it follows the line above. Records pass from info
        // upwards, so each one is flushed as it is written.
        spdlog::flush_on(spdlog::level::debug);
    }
    // The sink keeps the bare pointer.
    if (target) target->release();
    return target;
}

void withdrawClientLogTarget(IClientLogCallback* target) {
    if (!target) return;
    std::lock_guard lock(clientLoggingMutex());
    if (std::shared_ptr<ForwardingSink> sink = forwardingSinkOf(spdlog::get(kClientLoggerName)))
        sink->withdrawTarget(target);
}

void detachClientLogger(IClientLogCallback* target) {
    // Declared outside the block so that the sink outlives the dropped logger until the wait at
    // the end is over.
    std::shared_ptr<ForwardingSink> sink;
    {
        std::lock_guard lock(clientLoggingMutex());
        std::shared_ptr<spdlog::logger> existing = spdlog::get(kClientLoggerName);
        if (!existing) return;
        --attachCount;
        sink = forwardingSinkOf(existing);
        if (sink && target) sink->withdrawTarget(target);
        // With two services attached, the first detach leaves 1 and keeps the logger; the second
        // reaches 0 and removes it.
        if (attachCount <= 0) {
            spdlog::drop(kClientLoggerName);
            installQuietDefaultLogger();
        }
    }
    // Not under the lock: a callback under way may itself release a client service.
    if (sink && target) sink->awaitCallsOf(target);
}

int clientLoggerAttachCount() {
    std::lock_guard lock(clientLoggingMutex());
    return attachCount;
}

}  // namespace Brannor::Velk
