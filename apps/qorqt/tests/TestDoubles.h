#pragma once

#include "AppServices.h"
#include "IToastPresenter.h"
#include "account/ITransfer.h"
#include "foundation/process/ILauncher.h"
#include "foundation/storage/InMemorySecureStorage.h"
#include "foundation/storage/StorageImpl.h"

#include <QString>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Brannor::Velk::Testing {

// Answers every GET with the scripted result and counts the requests.
class FakeTransfer final : public ITransfer {
public:
    ErrorCode initialiseTransfer(const std::string&, std::int32_t) override { return initialiseResult; }
    ErrorCode initialiseTransfer(const std::string&) override { return initialiseResult; }
    ErrorCode cleanupTransfer() override { return {}; }
    std::future<HttpGetResult> requestHttpGetAsync(const std::string& url, const HttpParameterList&,
                                                   const HttpParameterList&) override {
        return requestHttpGetAsync(url);
    }
    std::future<HttpGetResult> requestHttpGetAsync(const std::string& url, const HttpParameterList&,
                                                   const HttpParameterList&, HttpRequestKind) override {
        return requestHttpGetAsync(url);
    }
    std::future<HttpGetBinaryResult> requestHttpGetBinaryAsync(const std::string& url, HttpRequestKind) override {
        return requestHttpGetBinaryAsync(url);
    }
    // The other text GET overloads end here, so a request is recorded once whichever overload was
    // called. The lock covers the list alone: set getResult before the first request, since it is
    // read outside the lock. The future is already fulfilled when it is returned, so get() on it
    // does not block.
    std::future<HttpGetResult> requestHttpGetAsync(const std::string& url) override {
        {
            std::lock_guard lock(mutex);
            urls.push_back(url);
        }
        std::promise<HttpGetResult> promise;
        promise.set_value(getResult);
        return promise.get_future();
    }
    // Answers with an empty result and leaves urls untouched, unlike the text requests.
    std::future<HttpGetBinaryResult> requestHttpGetBinaryAsync(const std::string&) override {
        std::promise<HttpGetBinaryResult> promise;
        promise.set_value({});
        return promise.get_future();
    }
    HttpPostResult requestHttpPost(const std::string&, const HttpParameterList&, const HttpParameterList&) override {
        return {};
    }
    bool checkInternetConnection() override { return true; }
    void setTlsRevocationForceSoftFail(bool) override {}
    std::string urlEncode(const std::string& text) override { return text; }

    ErrorCode initialiseResult;
    HttpGetResult getResult;
    std::mutex mutex;
    std::vector<std::string> urls;
};

// Writes into a list that the test owns and that must outlive this object. There is no lock, so
// toasts and reads must not overlap on different threads.
class RecordingToasts final : public IToastPresenter {
public:
    explicit RecordingToasts(std::vector<std::pair<QString, QString>>& into) : into_(into) {}
    void showToast(const QString& title, const QString& text) override { into_.emplace_back(title, text); }

private:
    std::vector<std::pair<QString, QString>>& into_;
};

// The real launcher's answers about the service, with recorded page openings and starts.
class RecordingLauncher final : public ILauncher {
public:
    // Shared with the test, which can therefore read it even after the launcher has been
    // destroyed. Take the mutex for reading too if the launcher may still be in use.
    struct Record {
        std::mutex mutex;
        std::vector<std::string> openedUrls;
        int serviceStarts = 0;
    };
    RecordingLauncher(std::shared_ptr<Record> record, std::function<bool()> running)
        : record_(std::move(record)), running_(std::move(running)) {}
    ErrorCode startService() override {
        std::lock_guard lock(record_->mutex);
        ++record_->serviceStarts;
        return {};
    }
    ErrorCode startDesktopApp(const DesktopAppLaunchOptions&) override { return {}; }
    ErrorCode openUrl(const std::string& url) override {
        std::lock_guard lock(record_->mutex);
        record_->openedUrls.push_back(url);
        return {};
    }
    // Asks the test's function anew at each call, so the answer can change during a test. The
    // function must not be empty, or the call throws std::bad_function_call.
    bool isServiceRunning() override { return running_(); }

private:
    std::shared_ptr<Record> record_;
    std::function<bool()> running_;
};

// Storage on the private folders of the test with an in-memory secure store, and a fake transfer.
struct TestServices {
    // Members are initialised in the order of their declaration, so clock and transferPtr must
    // stay above services, whose construction uses both. The unique_ptr passes ownership of the
    // fake to services: transferPtr is a view, valid as long as services keeps the transfer, and
    // must not be deleted.
    TestServices()
        : transferPtr(new FakeTransfer),
          services(clock,
                   std::make_unique<StorageImpl>(clock, "Qorvane", "", std::make_unique<InMemorySecureStorage>()),
                   std::unique_ptr<ITransfer>(transferPtr)) {}
    SystemClockTimestampProvider clock;
    FakeTransfer* transferPtr;
    AppServices services;
};

}  // namespace Brannor::Velk::Testing
