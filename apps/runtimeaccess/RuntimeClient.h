#pragma once

#include "ResultSink.h"
#include "client/connection/ClientIdentity.h"
#include "ipc/FailureRunLog.h"
#include "runtime/IRuntimeService.h"
#include "runtime/IRuntimeServiceClient.h"

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

namespace BrannorRuntime {

// A session's requests: each gets a one-shot result slot filed under its number before it is sent,
// filled when the answer arrives (or at once as a failure when it cannot be sent). The result sink
// learns of each slot when it is filed and of each number when its slot is filled.
class Client final : public IRuntimeServiceClient {
public:
    Client();
    ~Client() override;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    Brannor::Velk::ErrorCode connect(std::shared_ptr<IRuntimeService> link, const Brannor::Velk::ClientIdentity& identity);
    void disconnect();
    // Null stops the hand-over: requests are then still sent, their results never delivered.
    void setResultSink(IResultSink* sink);

    // Never throw and never wait for the service. A request refused already (the error) is not
    // sent: it gets its failure result as one that could not be sent.
    void submitAtrionContentRequest(Brannor::Velk::AtrionContentRequest request, Brannor::Velk::ErrorCode refused = {});
    void submitVersionCheckRequest(Brannor::Velk::VersionCheckRequest request, Brannor::Velk::ErrorCode refused = {});

    Brannor::Velk::ErrorCode onAtrionContentDownloadResult(const Brannor::Velk::AtrionContentDownloadResult& result) override;
    Brannor::Velk::ErrorCode onVersionCheckResult(const Brannor::Velk::VersionCheckResult& result) override;
    // Every request still without an answer gets its failure result: none will come.
    void failUnanswered(const std::string& reason);

    void eraseRequest(std::int32_t requestID);
    std::size_t pendingCount() const;

private:
    using Slot = std::variant<std::promise<Brannor::Velk::AtrionContentDownloadResult>,
                              std::promise<Brannor::Velk::VersionCheckResult>>;
    struct Pending {
        Slot slot;
        bool filled = false;
    };

    template <typename Result, typename Request, typename Send>
    void submit(Request& request, const Brannor::Velk::ErrorCode& refused, const char* startLine,
                const char* failureLine, Send send);
    template <typename Result> void fill(const Result& result, const char* noPromiseLine, const char* errorLine);
    // With mutex_ held.
    template <typename Result> void fillFailure(std::int32_t requestID, Pending& pending);

    std::shared_ptr<IRuntimeService> link_;
    std::map<std::int32_t, Pending> pending_;
    IResultSink* sink_ = nullptr;  // guarded by mutex_; called under it
    mutable std::mutex mutex_;
    Brannor::Velk::ClientIdentity identity_;
    Brannor::Velk::FailureRunLog submitFailures_;
};

}  // namespace BrannorRuntime
