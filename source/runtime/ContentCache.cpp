/*
 * Keeps downloaded content documents on disk and decides whether earlier content can stand in
 * after a failed download. A request is reduced to a lower-case key that names its folder; there
 * each language has its own document and cache.json holds the update times of all languages, while
 * the images lie in one folder shared by all keys. Finalizing rewrites the image values in the
 * temporary document, moves it over the final one and records the time last. The fallback relies
 * on that order: it accepts a final document only when no bare image name is left and each named
 * image exists.
 */
#include "runtime/ContentCache.h"

#include "account/IServerURLProvider.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/ITimestampProvider.h"
#include "foundation/JsonFileHelpers.h"
#include "foundation/LogText.h"
#include "foundation/VelkErrorCategory.h"
#include "foundation/storage/IStorage.h"
#include "runtime/CompactJson.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace BrannorRuntime {

using namespace Brannor::Velk;
using nlohmann::json;

namespace {

// Shared by all image values that yield no usable name, so they all point to one file in the
// images folder.
constexpr const char* kFallbackImageName = "image.png";

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 text pass through
// unchanged and a key is the same on every machine.
std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Depth-first walk over a document without recursion (documents may nest deeply); calls onImage
// for every "image" member whose value is a string, in member order.
template <typename Json, typename OnImage>
void walkImageMembers(Json& document, OnImage onImage) {
    // The stack holds pointers into the document, so onImage may replace the string it is given
    // but must not add or remove members or elements elsewhere.
    struct Item {
        Json* node;
        bool imageValue;
    };
    std::vector<Item> stack{{&document, false}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        if (item.imageValue) {
            onImage(*item.node);
            continue;
        }
        if (item.node->is_object()) {
            // Pushing in reverse makes the first member come off the stack first. Only a string
            // directly under "image" counts: {"image": "a.png"} is reported, {"image": ["a.png"]}
            // is not, though objects inside such an array are still searched.
            for (auto it = item.node->rbegin(); it != item.node->rend(); ++it) {
                stack.push_back({&it.value(), it.key() == "image" && it.value().is_string()});
            }
        } else if (item.node->is_array()) {
            for (auto it = item.node->rbegin(); it != item.node->rend(); ++it) stack.push_back({&*it, false});
        }
    }
}

// Whole seconds of a cache member: integers as they are, floating-point numbers truncated toward
// zero (held at the limits), anything else 0.
std::int64_t secondsOf(const json& value) {
    // Has to come before the signed test, which is true for unsigned numbers as well; a value
    // above the signed maximum would then turn negative instead of being held at the limit.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        if (std::isnan(number)) return 0;
        // Converting a double outside the range of int64 is undefined. The bound lies a little
        // below the real maximum of about 9.223e18, so values between the two are held at the
        // limit as well.
        if (number >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
        if (number <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(number);
    }
    return 0;
}

// An "image" value that is a bare file name: every such value becomes a path when the file is
// finalized, so one that is left was never rewritten.
bool hasBareImageValues(const json& document) {
    bool found = false;
    walkImageMembers(document, [&found](const json& value) {
        const std::string& text = value.get_ref<const std::string&>();
        // The length 4 keeps the NUL in the set; without it the string would end before it.
        // "a.png" counts as bare, while "images/a.png" and "a.png?w=20" do not.
        found = found || (!text.empty() && text != "." && text != ".." &&
                          text.find_first_of(std::string("/\\?\0", 4)) == std::string::npos);
    });
    return found;
}

}  // namespace

// Company "Co", name "App", derivate "X" and version "2" give "co-appx-2", and a license type
// "trial" makes it "co-appx-2-trial". The license type is compared before lowering, so "Perpetual"
// does get a suffix.
std::string contentKey(const AtrionContentRequest& request) {
    std::string key = request.company + "-" + request.applicationName + request.applicationDerivate + "-" +
                      request.applicationVersion;
    if (!request.licenseType.empty() && request.licenseType != "perpetual") key += "-" + request.licenseType;
    return lowered(std::move(key));
}

// Only a whole "." or ".." is refused, so "a..b" passes, and so does an empty text.
bool isSinglePathElement(const std::string& text) {
    if (text == "." || text == "..") return false;
    for (const char c : text) {
        // A control character would end up in a file name, and NUL would cut it short.
        if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

// The path methods below join the key and the language as they are, so this check has to come
// before any path is built from a request.
bool hasSafePathElements(const AtrionContentRequest& request) {
    return isSinglePathElement(contentKey(request)) && isSinglePathElement(request.language);
}

// The query is cut off first, so that a slash inside it cannot be taken for the last separator:
// "a/pic.png?src=b/c.png" gives "pic.png". A text ending in a separator, such as "a/b/", has no
// name and gets the fallback name.
std::string imageNameFromUrl(const std::string& text) {
    std::string path = text.substr(0, text.find('?'));
    const auto separator = path.find_last_of("/\\");
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    // "." and ".." would name the images folder or its parent, and a NUL would cut the name short.
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
        spdlog::error("Can't extract image file name from {}", textForLog(text));
        return kFallbackImageName;
    }
    return name;
}

// Names come in document order and duplicates stay, one entry for each image value.
std::vector<std::string> collectImageNames(const json& document) {
    std::vector<std::string> names;
    walkImageMembers(document, [&names](const json& value) {
        names.push_back(imageNameFromUrl(value.get_ref<const std::string&>()));
    });
    return names;
}

// Names and paths are paired by index; surplus entries of the longer list are ignored, and the
// last path wins for a repeated name. A value must equal a name as a whole, so with the name
// "a.png" the value "a.png" is replaced but "x/a.png" is left alone.
std::size_t replaceImageValues(json& document, const std::vector<std::string>& names,
                               const std::vector<std::string>& paths) {
    std::map<std::string, std::string> pathOfName;
    for (std::size_t i = 0; i < names.size() && i < paths.size(); ++i) pathOfName[names[i]] = paths[i];
    std::size_t replaced = 0;
    walkImageMembers(document, [&pathOfName, &replaced](json& value) {
        const auto found = pathOfName.find(value.get_ref<const std::string&>());
        if (found == pathOfName.end()) return;
        value = found->second;
        ++replaced;
    });
    return replaced;
}

ContentCache::ContentCache(IStorage& storage, IPlatformSupport& platform, IServerURLProvider& urlProvider,
                           ITimestampProvider& clock)
    : storage_(storage), platform_(platform), urlProvider_(urlProvider), clock_(clock) {}

std::string ContentCache::join(const std::string& folder, const std::string& name) const {
    return folder + platform_.getPathSeparator() + name;
}

// Root of all other paths built here. The environment is asked for on each call, so the paths
// follow it when it changes.
std::string ContentCache::atrionContentFolder() const {
    const std::string runtimeFolder = platform_.getFolder(SingleUser, "Brannor Runtime");
    return join(join(runtimeFolder, "Data" + environmentSuffix(urlProvider_.getEnvironment())), "Atrion Content");
}

std::string ContentCache::keyFolder(const AtrionContentRequest& request) const {
    return join(atrionContentFolder(), contentKey(request));
}

// For "en" the two files are en.json and en_tmp.json in the same folder, so moving one over the
// other never leaves that folder.
std::string ContentCache::contentFilePath(const AtrionContentRequest& request, bool temporary) const {
    return join(keyFolder(request), request.language + (temporary ? "_tmp" : "") + ".json");
}

std::string ContentCache::cacheFilePath(const AtrionContentRequest& request) const {
    return join(keyFolder(request), "cache.json");
}

// Not divided by key or language: an image that several documents name is stored once, and two
// images with the same file name share one file.
std::string ContentCache::imagesFolder() const { return join(atrionContentFolder(), "images"); }

std::string ContentCache::imageFilePath(const std::string& imageName) const { return join(imagesFolder(), imageName); }

// Gives 0 for a missing or unreadable file, for one that is not an object and for a language
// without an entry, so callers see all of these as never updated.
std::int64_t ContentCache::readLastUpdate(const AtrionContentRequest& request) const {
    const std::string path = cacheFilePath(request);
    if (!storage_.fileExists(path)) return 0;
    json cache;
    if (storage_.loadJsonFile(path, cache).failed() || !cache.is_object()) return 0;
    const auto member = cache.find(request.language);
    return member == cache.end() ? 0 : secondsOf(*member);
}

// Reads the file before writing it, because it also holds the times of the key's other languages.
// Failures are only logged, so the caller goes on without knowing that the time was not stored.
void ContentCache::writeLastUpdate(const AtrionContentRequest& request, std::int64_t seconds) const {
    const std::string path = cacheFilePath(request);
    json cache;
    // Indexing an array or a number by name would throw, so anything but an object is replaced by
    // an empty one; the entries of a damaged file are lost with it.
    if (storage_.loadJsonFile(path, cache).failed() || !cache.is_object()) cache = json::object();
    cache[request.language] = seconds;
    const std::string folder = platform_.getParentPath(path);
    if (!storage_.fileExists(folder)) {
        if (const ErrorCode error = storage_.createDirectories(folder); error.failed()) {
            spdlog::error("Failed to create Atrion Content directory: {}", textForLog(error.toString()));
            return;
        }
    }
    if (storage_.saveJsonFile(cache, path).failed()) {
        spdlog::error("Failed to write atrion content cache file: {}", textForLog(path));
    }
}

// The size is checked first, so a refused document leaves neither a folder nor a file behind. The
// text is written byte for byte, without being parsed.
ErrorCode ContentCache::storeDocumentText(const std::string& text, const std::string& path) const {
    if (ErrorCode tooLarge = checkDocumentSize(text.size(), path); tooLarge.failed()) return tooLarge;
    const std::string folder = platform_.getParentPath(path);
    if (!storage_.fileExists(folder)) {
        if (ErrorCode error = storage_.createDirectories(folder); error.failed()) return error;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return storage_.writeBinaryFile(path, {bytes, text.size()});
}

// True for an empty list, so a document without images counts as complete. Only the existence of
// each file is tested, not what it holds.
bool ContentCache::allImagesPresent(const std::vector<std::string>& names) const {
    for (const std::string& name : names) {
        if (!storage_.fileExists(imageFilePath(name))) return false;
    }
    return true;
}

// Each failure returns before the update time is recorded, so a document that did not get into
// place never counts as updated. Without names the document is moved as it came.
ErrorCode ContentCache::finalizeContentFile(const std::string& temporaryPath, const AtrionContentRequest& request,
                                            const std::vector<std::string>& names,
                                            const std::vector<std::string>& paths) const {
    spdlog::info("Moving downloaded files to atrion content directory for requestID: {}", request.requestID);
    const std::string target = contentFilePath(request, false);
    if (!storage_.fileExists(temporaryPath)) {
        spdlog::warn("Temporary JSON file does not exist: {}", textForLog(temporaryPath));
        return makeVelkCode(VelkGeneralFailure);
    }
    // The image values are rewritten before the move, so that the final file never holds bare
    // names (which would pass for usable content in a fallback).
    if (!names.empty()) {
        json document;
        ErrorCode error = storage_.loadJsonFile(temporaryPath, document);
        // When nothing was replaced, the temporary file is already in its final form and is not
        // written again.
        if (!error.failed() && replaceImageValues(document, names, paths) > 0) {
            try {
                error = storeDocumentText(compactJson(document), temporaryPath);
            } catch (const std::exception& e) {
                error = makeVelkError(e, temporaryPath, "Writing JSON");
            }
        }
        if (error.failed()) {
            spdlog::error("Failed to rewrite the image values of {}: {}", textForLog(temporaryPath),
                          textForLog(error.toString()));
            return error;
        }
    }
    // The rename replaces the old file in one step; deleting it first would leave the key without
    // content when the move then fails.
    if (const ErrorCode error = storage_.moveFile(temporaryPath, target); error.failed()) {
        spdlog::error("Failed to rename temporary JSON file from {} to {}: {}", textForLog(temporaryPath),
                      textForLog(target), textForLog(error.toString()));
        return error;
    }
    // Comes after the move, so the time never runs ahead of the content. A failure to store it
    // does not fail the call: the new document is in place, and the next read gives the older time
    // or 0.
    writeLastUpdate(request, clock_.now());
    spdlog::info("Successfully finalized JSON file: {}", textForLog(target));
    return {};
}

// Opens and parses the old document instead of trusting that it exists, since its image files may
// be gone even though the document itself is intact.
bool ContentCache::canFallBack(const AtrionContentRequest& request) const {
    const std::string path = contentFilePath(request, false);
    if (!storage_.fileExists(path)) {
        spdlog::warn("No previous atrion content available and current download failed");
        return false;
    }
    json document;
    if (storage_.loadJsonFile(path, document).failed()) {
        spdlog::warn("Previous atrion content file exists but could not be read: {}", textForLog(path));
        return false;
    }
    // Bare names (a file finalized without its rewrite by an older version) name no image file.
    if (hasBareImageValues(document) || !allImagesPresent(collectImageNames(document))) {
        spdlog::warn("Previous atrion content json available but not all images");
        return false;
    }
    return true;
}

// On success the value is the path of the old document, as after a normal download; on failure
// only the success flag and the request ID are set.
AtrionContentDownloadResult ContentCache::fallBack(const AtrionContentRequest& request) const {
    spdlog::info("Attempting fallback to previous atrion content for requestID: {}", request.requestID);
    AtrionContentDownloadResult result;
    result.requestID = request.requestID;
    if (canFallBack(request)) {
        result.success = true;
        result.value = contentFilePath(request, false);
        spdlog::info("Successfully falling back to previous atrion content, requestID: {}", request.requestID);
        return result;
    }
    result.success = false;
    spdlog::warn("No previous atrion content available for fallback, requestID: {}", request.requestID);
    // The next request then asks for the whole content again.
    if (readLastUpdate(request) > 0) writeLastUpdate(request, 0);
    return result;
}

}  // namespace BrannorRuntime
