#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/PayloadRecords.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Brannor::Velk {
class IPlatformSupport;
class IServerURLProvider;
class IStorage;
class ITimestampProvider;
}  // namespace Brannor::Velk

namespace BrannorRuntime {

// company-applicationNamederivate-version[-licenseType], lowered; the licence part is left out when
// it is empty or exactly "perpetual".
std::string contentKey(const Brannor::Velk::AtrionContentRequest& request);

// Whether the text can stand as one element of a path: no "/", "\", ":" or control character
// (bytes below 0x20, NUL among them), and not "." or "..".
bool isSinglePathElement(const std::string& text);
// Whether both the content key and the language of the request are single path elements.
bool hasSafePathElements(const Brannor::Velk::AtrionContentRequest& request);

// The file name of an image value: the last path element of the text before "?"; "image.png" (with
// an error logged) when that is empty or could stand for a folder.
std::string imageNameFromUrl(const std::string& text);
// The image names of every "image" string member, depth first in member order; duplicates kept.
std::vector<std::string> collectImageNames(const nlohmann::json& document);
// Every "image" string whose whole text is one of the names becomes the path given for it; the
// number of values rewritten.
std::size_t replaceImageValues(nlohmann::json& document, const std::vector<std::string>& names,
                        const std::vector<std::string>& paths);

// The content cache below the runtime data folder: per environment "Data<suffix>/Atrion Content",
// in it one folder per content key (the language files, their temporary files and "cache.json") and
// the "images" folder shared by all keys. The environment is asked anew for each path.
class ContentCache {
public:
    ContentCache(Brannor::Velk::IStorage& storage, Brannor::Velk::IPlatformSupport& platform,
                 Brannor::Velk::IServerURLProvider& urlProvider, Brannor::Velk::ITimestampProvider& clock);

    std::string atrionContentFolder() const;
    std::string contentFilePath(const Brannor::Velk::AtrionContentRequest& request, bool temporary) const;
    std::string cacheFilePath(const Brannor::Velk::AtrionContentRequest& request) const;
    std::string imagesFolder() const;
    std::string imageFilePath(const std::string& imageName) const;

    // The time of the language's last download in cache.json; 0 when there is none.
    std::int64_t readLastUpdate(const Brannor::Velk::AtrionContentRequest& request) const;
    void writeLastUpdate(const Brannor::Velk::AtrionContentRequest& request, std::int64_t seconds) const;

    // Writes a content document's text in one step, creating its key folder. A text larger than the
    // readers of content files take (kMaxDocumentFileSize) is refused (EFBIG) and the file left as it was.
    Brannor::Velk::ErrorCode storeDocumentText(const std::string& text, const std::string& path) const;

    bool allImagesPresent(const std::vector<std::string>& names) const;
    // Rewrites the image values of the downloaded temporary file (names to paths, as
    // replaceImageValues; the rewritten document is written compact), then moves it over the final
    // one in one step and records the time. The final file is never written otherwise: a failure at
    // any step leaves the previous content.
    Brannor::Velk::ErrorCode finalizeContentFile(const std::string& temporaryPath,
                                                 const Brannor::Velk::AtrionContentRequest& request,
                                                 const std::vector<std::string>& names = {},
                                                 const std::vector<std::string>& paths = {}) const;

    bool canFallBack(const Brannor::Velk::AtrionContentRequest& request) const;
    // The answer from the previous content: its path, or a failure with an empty value (which
    // resets the language's time to 0).
    Brannor::Velk::AtrionContentDownloadResult fallBack(const Brannor::Velk::AtrionContentRequest& request) const;

private:
    std::string keyFolder(const Brannor::Velk::AtrionContentRequest& request) const;
    std::string join(const std::string& folder, const std::string& name) const;

    Brannor::Velk::IStorage& storage_;
    Brannor::Velk::IPlatformSupport& platform_;
    Brannor::Velk::IServerURLProvider& urlProvider_;
    Brannor::Velk::ITimestampProvider& clock_;
};

}  // namespace BrannorRuntime
