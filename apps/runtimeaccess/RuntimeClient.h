#pragma once

#include "ResultSink.h"
#include "client/connection/ClientIdentity.h"
#include "ipc/FailureRunLog.h"
#include "runtime/IRuntimeService.h"
#include "runtime/IRuntimeServiceClient.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace BrannorRuntime {

// A session's requests: each is filed under its number before it is sent, and gets one result:
// its answer, or a failure when it cannot be sent or no answer will come. The result sink is handed
// each result as it is set.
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

    // Once the product has the request's result.
    void eraseRequest(std::int32_t requestID);

private:
    struct Pending {
        RequestResult failure;  // of the request's kind
        bool hasResult = false;
    };

    template <typename Result, typename Request, typename Send>
    void submit(Request& request, const Brannor::Velk::ErrorCode& refused, const char* startLine,
                const char* failureLine, Send send);
    template <typename Result> void fill(const Result& result, const char* noPromiseLine, const char* errorLine);
    // With mutex_ held: sets the request's result and hands it to the sink; false when it has one.
    bool setResult(std::int32_t requestID, Pending& pending, RequestResult result);

    std::shared_ptr<IRuntimeService> link_;
    std::map<std::int32_t, Pending> pending_;
    IResultSink* sink_ = nullptr;  // guarded by mutex_; called under it
    mutable std::mutex mutex_;
    Brannor::Velk::ClientIdentity identity_;
    Brannor::Velk::FailureRunLog submitFailures_;
};

}  // namespace BrannorRuntime
