#pragma once

#include "account/ITransfer.h"
#include "foundation/ITimestampProvider.h"
#include "foundation/storage/IStorage.h"

#include <memory>

namespace Brannor::Velk {

// The app's storage and HTTP transfer, owned by the app shell and reached by the mediator.
class AppServices {
public:
    // A StorageImpl for "Qorvane" (empty secure-store suffix) and a LibCurlTransfer.
    explicit AppServices(ITimestampProvider& clock);
    // With storage and transfer of the caller's choice (tests).
    AppServices(ITimestampProvider& clock, std::unique_ptr<IStorage> storage, std::unique_ptr<ITransfer> transfer);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    IStorage& storage() { return *storage_; }
    ITransfer& transfer() { return *transfer_; }
    ITimestampProvider& timestampProvider() { return clock_; }

private:
    ITimestampProvider& clock_;
    std::unique_ptr<IStorage> storage_;
    std::unique_ptr<ITransfer> transfer_;
};

}  // namespace Brannor::Velk
