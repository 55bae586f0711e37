#pragma once

namespace Brannor::Velk {

class ISingleInstanceLocker {
public:
    virtual ~ISingleInstanceLocker() = default;
    // Whether no other holder of this lock's name existed when the locker was made.
    virtual bool isFirstInstance() const = 0;
};

}  // namespace Brannor::Velk
