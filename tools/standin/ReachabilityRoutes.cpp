#include "Routes.h"

namespace Brannor::Velk::Standin {

// The public key set that the client's reachability probe fetches, on any host name.
void registerReachabilityRoutes(StandinServer& server) {
    server.addRoute("GET", "/\\.well-known/jwks\\.json", [](const httplib::Request&, httplib::Response& response) {
        answerJson(response, 200, {{"keys", nlohmann::json::array()}});
    });
}

}  // namespace Brannor::Velk::Standin
