#pragma once

#include "velkservice/IHollin.h"
#include "velkservice/IHollinClientService.h"
#include "velkservice/IHollinGuiClientService.h"

#include <cstdint>
#include <functional>

namespace Brannor::Velk {

// The parts of the engine that the IPC host uses: its runtime state, its two client services and
// the stay-alive time after the last peer has gone.
struct HollinEngineLinks {
    IHollin& hollin;
    IHollinClientService& clientService;
    IHollinGuiClientService& guiClientService;
    std::function<std::int32_t()> exitDelaySeconds;
};

template <typename Engine>
concept HollinEngine = requires(Engine& engine) {
    { static_cast<IHollin&>(engine) };
    { static_cast<IHollinClientService&>(engine) };
    { static_cast<IHollinGuiClientService&>(engine) };
    { engine.getExitDelaySeconds() } -> std::convertible_to<std::int32_t>;
};

template <HollinEngine Engine>
HollinEngineLinks linkEngine(Engine& engine) {
    return HollinEngineLinks{engine, engine, engine, [&engine] { return engine.getExitDelaySeconds(); }};
}

}  // namespace Brannor::Velk
