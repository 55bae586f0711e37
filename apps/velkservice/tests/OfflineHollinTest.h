#pragma once

#include "HollinProcess.h"
#include "ServiceTestSupport.h"
#include "TempEnvironment.h"
#include "ipc/IPCAddress.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Brannor::Velk::Testing {

// A real Hollin in a private home whose online services are a closed port of loopback.
class OfflineHollinTest : public ::testing::Test {
protected:
    static constexpr std::chrono::seconds kLimit{20};

    OfflineHollinTest() {
        // Nothing leaves the machine.
        env.setVariable("BRANNOR_VELK_PROBE_HOST", "127.0.0.1:9");
        env.setVariable("BRANNOR_VELK_DISCOVERY_TEMPLATE", "https://#{env}.localhost:9/rest/");
    }

    std::string appFolder() const { return env.dataHome() + "/Brannor/Qorvane"; }
    std::string settingsFile() const { return appFolder() + "/settings.json"; }
    void writeSettings(const std::string& text) {
        std::filesystem::create_directories(appFolder());
        writeFile(settingsFile(), text);
    }
    std::unique_ptr<HollinProcess> start(const std::vector<std::string>& arguments = {}) {
        auto process = std::make_unique<HollinProcess>(arguments, env.root() + "/stderr" + std::to_string(++runs_));
        EXPECT_TRUE(process->started());
        return process;
    }
    // Started and past its start-up.
    std::unique_ptr<HollinProcess> startRunning() {
        auto process = start();
        EXPECT_TRUE(waitUntil([] { return logHas("Running - waiting for clients and Gui app"); }, kLimit))
            << readHollinLog();
        return process;
    }
    // A desktop app under the program root that writes its arguments down and ends: it never
    // connects. Returns the file of the arguments.
    std::string installRecordingDesktopApp() const {
        const std::string folder = env.programRoot() + "/Brannor/Qorvane";
        std::filesystem::create_directories(folder);
        const std::string record = env.root() + "/desktop-app-starts";
        writeFile(folder + "/Qorvane", "#!/bin/sh\necho \"$*\" >> '" + record + "'\n");
        std::filesystem::permissions(folder + "/Qorvane", std::filesystem::perms::owner_all);
        return record;
    }
    std::string senderID(const std::string& name) const { return "ipc://" + name + "1.2.3" + std::string(32, 'A'); }

    // A request over a fresh REQ peer; the answer.
    std::optional<IPCMessageData> request(const std::string& sender, const std::string& type,
                                          const nlohmann::json& payload) {
        ScriptedPeer peer(sender, IPCEndpointType::Req, serviceAddress());
        if (peer.send(type, payload, serviceAddress()).failed()) return std::nullopt;
        return peer.next(std::chrono::milliseconds(kLimit));
    }
    // A normal client is served at once.
    void expectPingAnswered() {
        const std::optional<IPCMessageData> pong = request(senderID("Probe"), "ping", nullptr);
        ASSERT_TRUE(pong);
        EXPECT_EQ(pong->messageType, "pingRsp");
    }

    TempEnvironment env;

private:
    int runs_ = 0;
};

}  // namespace Brannor::Velk::Testing
