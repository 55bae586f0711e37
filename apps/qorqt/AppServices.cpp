/*
 * Ties the app's storage and transfer to one clock, with default implementations or ones handed
 * in.
 */
#include "AppServices.h"

#include "account/LibCurlTransfer.h"
#include "foundation/storage/StorageImpl.h"

namespace Brannor::Velk {

AppServices::AppServices(ITimestampProvider& clock)
    : AppServices(clock, std::make_unique<StorageImpl>(clock, "Qorvane", ""), std::make_unique<LibCurlTransfer>()) {}

// Keeps only a reference to the clock, which must therefore outlive this object.
AppServices::AppServices(ITimestampProvider& clock, std::unique_ptr<IStorage> storage,
                         std::unique_ptr<ITransfer> transfer)
    : clock_(clock), storage_(std::move(storage)), transfer_(std::move(transfer)) {}

AppServices::~AppServices() = default;

}  // namespace Brannor::Velk
