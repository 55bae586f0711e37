/*
 * Wraps finished results in reference-counted objects that the host reads through getters. The
 * delivery code creates them, passes them to a callback and releases its own reference afterwards,
 * so an object lives on if the host has taken a reference. The values are set once in the
 * constructor and do not change.
 */
#pragma once

#include "client/connection/OrbaseImpl.h"
#include "velk/RuntimeAccessInterfaces.h"

#include <string>

namespace BrannorRuntime {

namespace Access = Brannor::BrannorRuntimeAccess;
namespace Impl = Brannor::Velk::IOrbaseImpl;

// A content result as the product reads it.
class DovAtrionContentDownloadResult final
    : public Impl::ImplementsImpl<Impl::QueryInterfaceEnd, Impl::Directly<Access::IAtrionContentDownloadResult>,
                                  Impl::Indirectly<>> {
public:
    DovAtrionContentDownloadResult(std::int32_t status, std::string value) : status_(status), value_(std::move(value)) {}
    std::int32_t getStatus() override { return status_; }
    // Points into the object's own string: valid while the caller holds a reference, and to be
    // copied if it is needed longer.
    const char* getValue() override { return value_.c_str(); }

private:
    // Private, so that outside code can neither delete the object nor place it on the stack; its
    // life ends through release().
    ~DovAtrionContentDownloadResult() override = default;
    std::int32_t status_;
    std::string value_;
};

// One of the two versions of a version-check result.
class DovVersionCheckResult final
    : public Impl::ImplementsImpl<Impl::QueryInterfaceEnd, Impl::Directly<Access::IVersionCheckResult>,
                                  Impl::Indirectly<>> {
public:
    DovVersionCheckResult(std::string version, std::string data) : version_(std::move(version)), data_(std::move(data)) {}
    const char* getVersion() override { return version_.c_str(); }
    const char* getData() override { return data_.c_str(); }

private:
    ~DovVersionCheckResult() override = default;
    std::string version_;
    std::string data_;
};

}  // namespace BrannorRuntime
