#pragma once

#include "client/connection/ClientIdentity.h"
#include "runtime/IRuntimeService.h"
#include "runtime/IRuntimeServiceClient.h"

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <variant>

namespace BrannorRuntime {

// A session's requests: each gets a one-shot result slot filed under its number before it is sent,
// filled when the answer arrives.
class Client final : public IRuntimeServiceClient {
public:
    Client() = default;
    ~Client() override;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    Brannor::Velk::ErrorCode connect(std::shared_ptr<IRuntimeService> link, const Brannor::Velk::ClientIdentity& identity);
    void disconnect();

    // Never throw: a request that cannot be filed or sent gives a ready failure result.
    std::future<Brannor::Velk::AtrionContentDownloadResult> submitAtrionContentRequest(
        Brannor::Velk::AtrionContentRequest request);
    std::future<Brannor::Velk::VersionCheckResult> submitVersionCheckRequest(Brannor::Velk::VersionCheckRequest request);

    Brannor::Velk::ErrorCode onAtrionContentDownloadResult(const Brannor::Velk::AtrionContentDownloadResult& result) override;
    Brannor::Velk::ErrorCode onVersionCheckResult(const Brannor::Velk::VersionCheckResult& result) override;

    void eraseRequest(std::int32_t requestID);
    std::size_t pendingCount() const;

private:
    using Slot = std::variant<std::promise<Brannor::Velk::AtrionContentDownloadResult>,
                              std::promise<Brannor::Velk::VersionCheckResult>>;

    template <typename Result, typename Request, typename Send>
    std::future<Result> submit(Request& request, const char* startLine, const char* failureLine, Send send);
    template <typename Result> void fill(const Result& result, const char* noPromiseLine, const char* errorLine);

    std::shared_ptr<IRuntimeService> link_;
    std::map<std::int32_t, Slot> pending_;
    mutable std::mutex mutex_;
    Brannor::Velk::ClientIdentity identity_;
};

}  // namespace BrannorRuntime
