#pragma once

#include "velk/IOrbase.h"

#include <atomic>
#include <cstdint>

// Reference counting and interface lookup for the objects handed to products.
namespace Brannor::Velk::IOrbaseImpl {

class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;
    // Runs inside the release that brings the count to 0, before the object goes.
    virtual void beforeDestruction() {}

protected:
    std::atomic<std::int32_t> refCount_{1};
};

// The end of the lookup chain: answers nothing by itself.
class QueryInterfaceEnd : public RefCounted {};

template <typename... Interfaces> struct Directly {};
template <typename... Interfaces> struct Indirectly {};

template <typename End, typename DirectList, typename IndirectList> class ImplementsImpl;

// Derives from every listed interface; their IOrbase entries all lead to one implementation.
template <typename First, typename... Rest>
class ImplementsImpl<QueryInterfaceEnd, Directly<First, Rest...>, Indirectly<>> : public QueryInterfaceEnd,
                                                                                  public First,
                                                                                  public Rest... {
public:
    OrbaseResult queryInterface(const OrbaseIID& iid, void** out) override {
        if (!out) return kOrbaseInvalidArgument;
        void* found = nullptr;
        if (iid == First::iid || iid == IOrbase::iid) {
            found = static_cast<First*>(this);
        } else {
            ((found == nullptr && iid == Rest::iid ? (void)(found = static_cast<Rest*>(this)) : (void)0), ...);
        }
        *out = found;
        if (!found) return kOrbaseNoInterface;
        addRef();
        return kOrbaseOk;
    }

    std::uint32_t addRef() override { return static_cast<std::uint32_t>(refCount_.fetch_add(1) + 1); }

    std::uint32_t release() override {
        const std::int32_t left = refCount_.fetch_sub(1) - 1;
        if (left != 0) return static_cast<std::uint32_t>(left);
        beforeDestruction();
        refCount_.store(-1000);
        delete this;
        return 0;
    }

    // The count as it stands, for diagnostics.
    std::int32_t referenceCount() const { return refCount_.load(); }
};

}  // namespace Brannor::Velk::IOrbaseImpl
