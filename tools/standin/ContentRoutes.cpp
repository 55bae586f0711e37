#include "Routes.h"

#include <string>

namespace Brannor::Velk::Standin {

namespace {

// A small PNG-like image whose bytes name the image, so that tests can tell images apart.
std::string imageBytes(const std::string& name) {
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    return signature + "standin image " + name + "\n";
}

}  // namespace

// The content service: one document per product edition and language, naming its images by bare
// file name; the images themselves under the asset base "/assets/" (any name).
void registerContentRoutes(StandinServer& server) {
    server.addRoute("GET", "/content/([^/]+)/([^/]+)/([^/]+)/([^/]+)/([^/]+)\\.json",
                    [](const httplib::Request& request, httplib::Response& response) {
                        if (!environmentOfHost(requestAuthority(request))) {
                            answerJson(response, 404, {{"error", "unknown environment"}});
                            return;
                        }
                        const std::string company = request.matches[1].str();
                        const std::string app = request.matches[2].str();
                        const std::string language = request.matches[5].str();
                        answerJson(response, 200,
                                   {{"company", company},
                                    {"application", app},
                                    {"derivate", request.matches[3].str()},
                                    {"version", request.matches[4].str()},
                                    {"language", language},
                                    {"license", request.get_param_value("license")},
                                    {"uuid", request.get_param_value("uuid")},
                                    {"lastUpdate", request.get_param_value("lastUpdate")},
                                    {"banner", {{"title", "Welcome to " + app}, {"image", "banner.png"}}},
                                    {"news",
                                     {{{"title", "What is new"}, {"image", "news-1.png"}},
                                      {{"title", "Tips from " + company}, {"image", "news-2.png"}}}}});
                    });
    server.addRoute("GET", "/assets/(.+)", [](const httplib::Request& request, httplib::Response& response) {
        response.status = 200;
        response.set_content(imageBytes(request.matches[1].str()), "image/png");
    });
}

}  // namespace Brannor::Velk::Standin
