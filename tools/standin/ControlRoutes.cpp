#include "Routes.h"

#include <cstdint>
#include <stdexcept>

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
        // With exceptions switched off, broken JSON gives a discarded value instead of a throw. It
        // is passed on as it is, and an empty result from faultFromJson leads to the 400.
        const auto document = nlohmann::json::parse(request.body, nullptr, false);
        auto fault = faultFromJson(document, error);
        if (!fault) {
            answerJson(response, 400, {{"error", error}});
            return;
        }
        server.faults().add(std::move(*fault));
        response.status = 204;
    });
    server.addControlRoute("GET", "/_control/clock", [&server](const httplib::Request&, httplib::Response& response) {
        answerJson(response, 200, server.clock().toJson());
    });
    // {"now": seconds, "running": bool} sets it, {"advanceSeconds": n} moves it, {"reset": true}
    // returns to the system clock; the answer is the clock afterwards.
    server.addControlRoute("POST", "/_control/clock", [&server](const httplib::Request& request, httplib::Response& response) {
        const auto document = nlohmann::json::parse(request.body, nullptr, false);
        try {
            // A discarded parse result is not an object either, so broken JSON and a plain array
            // both end in the 400 below. Values of the wrong type throw from the JSON library and
            // take the same way.
            if (!document.is_object()) throw std::invalid_argument("not an object");
            // The order matters when one request combines settings: {"reset": true, "now": 1000,
            // "advanceSeconds": 60} resets first, then sets 1000 and advances by 60 from there.
            if (document.value("reset", false)) server.clock().reset();
            if (const auto now = document.find("now"); now != document.end()) {
                server.clock().set(now->get<std::int64_t>(), document.value("running", false));
            }
            if (const auto step = document.find("advanceSeconds"); step != document.end()) {
                server.clock().advance(step->get<std::int64_t>());
            }
        } catch (const std::exception& e) {
            answerJson(response, 400, {{"error", std::string("bad clock setting: ") + e.what()}});
            return;
        }
        answerJson(response, 200, server.clock().toJson());
    });
    server.addControlRoute("DELETE", "/_control/faults", [&server](const httplib::Request&, httplib::Response& response) {
        server.faults().clear();
        response.status = 204;
    });
}

}  // namespace Brannor::Velk::Standin
