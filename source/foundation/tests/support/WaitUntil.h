#pragma once

#include <chrono>
#include <functional>

namespace Brannor::Velk::Testing {

// Polls every 10 ms until the condition holds or the limit passes; whether it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace Brannor::Velk::Testing
