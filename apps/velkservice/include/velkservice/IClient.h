#pragma once

namespace Brannor::Velk {

// The engine's handle of a connected product client. The engine only holds it: while a handle
// lives, the client's session endpoint stays open.
class IClient {
public:
    virtual ~IClient() = default;
};

}  // namespace Brannor::Velk
