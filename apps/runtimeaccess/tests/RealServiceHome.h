#pragma once

#include "StandinProcess.h"
#include "TempEnvironment.h"

#include <memory>
#include <string>
#include <vector>

namespace Brannor::Velk::Testing {

// The real Hollin staged in the program root of a private home, pointed at a stand-in of the
// online services of its own: what a product that loads the library meets.
class RealServiceHome {
public:
    // error says why when standin() is null afterwards.
    RealServiceHome(TempEnvironment& env, std::string& error);
    ~RealServiceHome();
    RealServiceHome(const RealServiceHome&) = delete;
    RealServiceHome& operator=(const RealServiceHome&) = delete;

    StandinProcess* standin() const { return standin_.get(); }
    // Services of this program root (started by the library, so no child of ours).
    std::vector<int> servicePids() const;
    // Kills them and waits until none holds the service's lock.
    void stopServices();

private:
    std::unique_ptr<StandinProcess> standin_;
    std::string servicePath_;
};

}  // namespace Brannor::Velk::Testing
