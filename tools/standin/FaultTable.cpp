#include "FaultTable.h"

#include <openssl/evp.h>

namespace Brannor::Velk::Standin {

namespace {

std::optional<std::string> decodeBase64(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out(text.size() / 4 * 3 + 1, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    std::size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '=' && padding < 2; ++it) ++padding;
    out.resize(static_cast<std::size_t>(length) - padding);
    return out;
}

}  // namespace

std::optional<Fault> faultFromJson(const nlohmann::json& document, std::string& error) {
    try {
        if (!document.is_object() || !document.contains("path") || !document["path"].is_string()) {
            error = "a fault needs a \"path\"";
            return std::nullopt;
        }
        Fault fault;
        fault.path = document["path"].get<std::string>();
        fault.method = document.value("method", std::string());
        fault.status = document.value("status", 0);
        fault.body = document.value("body", std::string());
        if (document.contains("bodyBase64")) {
            const auto bytes = decodeBase64(document["bodyBase64"].get<std::string>());
            if (!bytes) {
                error = "\"bodyBase64\" is not base64";
                return std::nullopt;
            }
            fault.body = *bytes;
        }
        fault.contentType = document.value("contentType", fault.contentType);
        if (const auto headers = document.find("headers"); headers != document.end()) {
            for (const auto& [name, value] : headers->items()) fault.headers.emplace_back(name, value.get<std::string>());
        }
        fault.delayMs = document.value("delayMs", 0);
        fault.drop = document.value("drop", false);
        fault.times = document.value("times", -1);
        return fault;
    } catch (const std::exception& e) {
        error = std::string("bad fault: ") + e.what();
        return std::nullopt;
    }
}

void FaultTable::add(Fault fault) {
    if (fault.times == 0) return;
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void FaultTable::clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Fault> FaultTable::take(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->path != path || (!it->method.empty() && it->method != method)) continue;
        Fault fault = *it;
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return fault;
    }
    return std::nullopt;
}

}  // namespace Brannor::Velk::Standin
