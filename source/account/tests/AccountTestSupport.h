#pragma once

#include "StandinProcess.h"
#include "account/ServerHostSettings.h"
#include "TempEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Brannor::Velk::Testing {

// A private environment with a running stand-in that the host overrides point at.
class StandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        standin_ = StandinProcess::start(error);
        ASSERT_TRUE(standin_) << error;
        environment_.setVariable(kDiscoveryTemplateVariable, standin_->discoveryTemplate());
        environment_.setVariable(kProbeHostVariable, standin_->probeHost());
        environment_.setVariable(kExtraCaFileVariable, StandinProcess::caFile());
    }

    StandinProcess& standin() { return *standin_; }
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return standin_->baseUrl(host) + path;
    }

    TempEnvironment environment_;

private:
    // Declared after environment_ and therefore destroyed before it: the process ends while the
    // environment still stands.
    std::unique_ptr<StandinProcess> standin_;
};

}  // namespace Brannor::Velk::Testing
