#pragma once

#include "account/HttpTypes.h"
#include "ipc/PayloadRecords.h"
#include "runtime/ContentCache.h"
#include "runtime/RequestGate.h"
#include "runtime/RuntimeServiceDependencies.h"
#include "runtime/SenderID.h"

#include <functional>
#include <future>
#include <string>
#include <vector>

namespace BrannorRuntime {

using ContentResultFunction =
    std::function<void(const Brannor::Velk::AtrionContentDownloadResult& result, const SenderID& senderID)>;

// One request's content document on its way in.
struct ContentJsonJob {
    std::int32_t requestID = -1;
    SenderID senderID;
    Brannor::Velk::AtrionContentRequest request;
    std::future<Brannor::Velk::HttpGetResult> pending;
};

// One image of the active download.
struct ImageDownloadJob {
    std::string imageName;
    std::string localPath;  // set once the download has been handled
    Brannor::Velk::ErrorCode result;
    bool done = false;
    bool started = false;
    std::string url;  // empty in simulation mode
    std::future<Brannor::Velk::HttpGetBinaryResult> pending;
    // The downloaded bytes go to disk on a thread of their own, so that the service's loop never
    // waits for the disk.
    bool writeStarted = false;
    std::future<Brannor::Velk::ErrorCode> writing;
};

// Images of one request fetched at the same time; the rest start as these end, so that a document
// naming thousands of images cannot start thousands of threads at once.
inline constexpr std::size_t kMaxImageDownloadsInFlight = 32;

// The request in its image phase; there is one at a time.
struct ActiveContentDownload {
    bool inUse = false;
    std::string temporaryFilePath;
    Brannor::Velk::AtrionContentRequest request;
    std::vector<ImageDownloadJob> imageJobs;
    std::vector<std::string> skippedNames;
    std::vector<std::string> skippedPaths;  // the local files of the skipped names

    void clear();
};

// The content worker: fetches a product's content document, then the images it names that are not
// cached yet, moves the document into the cache and answers with its path; falls back to the
// previous content when anything fails. Requests may be in their document phase together; the
// image phase serves one request at a time, and a document that arrives meanwhile waits for it, so
// that two requests for one product and language never share a temporary file. Main thread only.
class AtrionContentDownloader {
public:
    AtrionContentDownloader(const RuntimeServiceDependencies& dependencies, ContentResultFunction resultFunction);

    void download(const Brannor::Velk::AtrionContentRequest& request);
    // The gate's retry, then the documents that are in, then the images of the active download.
    void processResults();
    // A document or image request is under way (queued requests do not count).
    bool hasPendingJobs() const;
    // Requests wait in the gate for a token refresh.
    bool hasQueuedRequests() const { return gate_.queueSize() > 0; }

private:
    void startJson(const Brannor::Velk::AtrionContentRequest& request, const Brannor::Velk::HttpParameterList& headers);
    void collectJson();
    void processJson(const Brannor::Velk::AtrionContentRequest& request, Brannor::Velk::HttpGetResult result);
    void startImagePhase(const std::vector<std::string>& names);
    void startWaitingImages();
    void collectImages();
    void completeImagePhase();
    void finishWithoutDownloads();
    // Falls back and ends the image phase; afterDownloads logs that the downloads failed.
    void failImagePhase(bool afterDownloads);

    std::future<Brannor::Velk::HttpGetResult> readSimulatedDocument(const std::string& path);
    std::future<Brannor::Velk::HttpGetBinaryResult> readSimulatedImage(const std::string& name);
    std::size_t imagesInFlight() const;
    std::future<Brannor::Velk::ErrorCode> writeImage(const std::string& path, std::vector<std::uint8_t> bytes);

    void fallBack(const Brannor::Velk::AtrionContentRequest& request);
    void answer(const Brannor::Velk::AtrionContentDownloadResult& result, const std::string& senderID);

    RuntimeServiceDependencies dependencies_;
    ActiveContentDownload active_;
    std::string contentUrlTemplate_;
    std::string assetBaseUrl_;
    ContentResultFunction resultFunction_;
    std::vector<ContentJsonJob> jsonJobs_;
    RequestGate<Brannor::Velk::AtrionContentRequest> gate_;
    ContentCache cache_;
};

}  // namespace BrannorRuntime
