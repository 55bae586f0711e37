/*
 * Checks interface lookup and reference counting on one object that implements two interfaces
 * through the shared template. A successful queryInterface adds a reference to the one count
 * behind all views, and the release that brings it to zero runs both the hook and the destructor.
 * The destructor is private, so the tests let go of the object through release.
 */
#include "client/connection/OrbaseImpl.h"
#include "velk/InterfaceIds.h"

#include <gtest/gtest.h>

using namespace Brannor::Velk;

namespace {

class IFirst : public IOrbase {
public:
    static constexpr OrbaseIID iid = kIID_IClientSession;
    virtual int first() = 0;

protected:
    ~IFirst() = default;
};

class ISecond : public IOrbase {
public:
    static constexpr OrbaseIID iid = kIID_IAtrionContentService;
    virtual int second() = 0;

protected:
    ~ISecond() = default;
};

class ThreeViews final
    : public IOrbaseImpl::ImplementsImpl<IOrbaseImpl::QueryInterfaceEnd, IOrbaseImpl::Directly<IFirst, ISecond>,
                                         IOrbaseImpl::Indirectly<>> {
public:
    explicit ThreeViews(int* destroyed) : destroyed_(destroyed) {}
    int first() override { return 1; }
    int second() override { return 2; }
    void beforeDestruction() override { ++*destroyed_; }

private:
    ~ThreeViews() override { ++*destroyed_; }
    // Points at an int of the test, which can still be read once the object is gone.
    int* destroyed_;
};

}  // namespace

TEST(OrbaseImplTest, QueryInterfaceFindsEachViewOfOneObject) {
    int destroyed = 0;
    auto* object = new ThreeViews(&destroyed);
    IFirst* firstView = object;

    // A null out pointer is refused before a reference is taken, so the count stays at 1.
    EXPECT_EQ(kOrbaseInvalidArgument, firstView->queryInterface(IFirst::iid, nullptr));
    EXPECT_EQ(1, object->referenceCount());

    void* viaBase = nullptr;
    void* viaFirst = nullptr;
    void* viaSecond = nullptr;
    ASSERT_EQ(kOrbaseOk, firstView->queryInterface(IOrbase::iid, &viaBase));
    ASSERT_EQ(kOrbaseOk, firstView->queryInterface(IFirst::iid, &viaFirst));
    ASSERT_EQ(kOrbaseOk, firstView->queryInterface(ISecond::iid, &viaSecond));
    // Each interface carries its own IOrbase base. The lookup answers IOrbase with the first
    // listed view, which the cast of viaBase to IFirst below relies on.
    EXPECT_EQ(viaBase, viaFirst);
    EXPECT_EQ(static_cast<void*>(firstView), viaFirst);
    EXPECT_NE(viaFirst, viaSecond);
    EXPECT_EQ(2, static_cast<ISecond*>(viaSecond)->second());
    // One reference from creation and one from each of the three lookups.
    EXPECT_EQ(4, object->referenceCount());

    // The views share one count.
    auto* secondView = static_cast<ISecond*>(viaSecond);
    EXPECT_EQ(3u, secondView->release());
    EXPECT_EQ(2u, static_cast<IFirst*>(viaBase)->release());
    EXPECT_EQ(1u, firstView->release());

    // Starts non-null to show that a failed lookup clears it.
    void* missing = &destroyed;
    EXPECT_EQ(kOrbaseNoInterface, firstView->queryInterface(kIID_IVersionCheckResult, &missing));
    EXPECT_EQ(nullptr, missing);

    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(0u, firstView->release());
    EXPECT_EQ(2, destroyed);  // hook and destructor
}

TEST(OrbaseImplTest, AddRefAndReleaseCount) {
    int destroyed = 0;
    auto* object = new ThreeViews(&destroyed);
    EXPECT_EQ(2u, object->addRef());
    EXPECT_EQ(1u, object->release());
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(0u, object->release());
    EXPECT_EQ(2, destroyed);
}
