#include "Routes.h"

namespace Brannor::Velk::Standin {

void registerControlRoutes(StandinServer& server) {
    server.addControlRoute("GET", "/_control/health", [](const httplib::Request&, httplib::Response& response) {
        answerJson(response, 200, {{"status", "ok"}});
    });
    server.addControlRoute("GET", "/_control/requests", [&server](const httplib::Request&, httplib::Response& response) {
        answerJson(response, 200, server.requests().toJson());
    });
    server.addControlRoute("DELETE", "/_control/requests", [&server](const httplib::Request&, httplib::Response& response) {
        server.requests().clear();
        response.status = 204;
    });
    server.addControlRoute("POST", "/_control/faults", [&server](const httplib::Request& request, httplib::Response& response) {
        std::string error;
        const auto document = nlohmann::json::parse(request.body, nullptr, false);
        auto fault = faultFromJson(document, error);
        if (!fault) {
            answerJson(response, 400, {{"error", error}});
            return;
        }
        server.faults().add(std::move(*fault));
        response.status = 204;
    });
    server.addControlRoute("DELETE", "/_control/faults", [&server](const httplib::Request&, httplib::Response& response) {
        server.faults().clear();
        response.status = 204;
    });
}

}  // namespace Brannor::Velk::Standin
