#pragma once

#include "account/HttpTypes.h"
#include "ipc/PayloadRecords.h"
#include "runtime/BackgroundTask.h"
#include "runtime/ContentCache.h"
#include "runtime/RequestGate.h"
#include "runtime/RuntimeServiceDependencies.h"
#include "runtime/SenderID.h"

#include <functional>
#include <list>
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
    BackgroundResult<Brannor::Velk::HttpGetResult> pending;
};

// One image of the active download.
struct ImageDownloadJob {
    std::string imageName;
    std::string localPath;  // set once the download has been handled
    Brannor::Velk::ErrorCode result;
    bool done = false;
    bool started = false;
    std::string url;  // empty in simulation mode
    BackgroundResult<Brannor::Velk::HttpGetBinaryResult> pending;
    // The downloaded bytes go to disk on a thread of their own, so that the service's loop never
    // waits for the disk.
    bool writeStarted = false;
    BackgroundResult<Brannor::Velk::ErrorCode> writing;
};

// Images of one request fetched at the same time; the rest start as these end, so that a document
// naming thousands of images cannot start thousands of threads at once. The image phases of all
// requests together are held to the second bound.
inline constexpr std::size_t kMaxImageDownloadsInFlight = 32;
inline constexpr std::size_t kMaxImageDownloadsInFlightInAll = 4 * kMaxImageDownloadsInFlight;

// A request in its image phase; there is at most one per temporary file (product and language).
struct ActiveContentDownload {
    std::string temporaryFilePath;
    Brannor::Velk::AtrionContentRequest request;
    std::vector<ImageDownloadJob> imageJobs;
    std::vector<std::string> skippedNames;
    std::vector<std::string> skippedPaths;  // the local files of the skipped names
};

// The content worker: fetches a product's content document, then the images it names that are not
// cached yet, moves the document into the cache and answers with its path; falls back to the
// previous content when anything fails. Requests may be in their document phase together, and
// requests for different products or languages in their image phase too; a document whose
// product and language are in their image phase already waits for it, as the two would share a
// temporary file. Main thread only.
class AtrionContentDownloader {
public:
    AtrionContentDownloader(const RuntimeServiceDependencies& dependencies, ContentResultFunction resultFunction);

    void download(const Brannor::Velk::AtrionContentRequest& request);
    // The gate's retry, then the documents that are in, then the images of the active downloads.
    void processResults();
    // A document or image request is under way (queued requests do not count).
    bool hasPendingJobs() const;
    // Requests wait in the gate for a token refresh.
    bool hasQueuedRequests() const { return gate_.queueSize() > 0; }

private:
    void startJson(const Brannor::Velk::AtrionContentRequest& request, const Brannor::Velk::HttpParameterList& headers);
    void collectJson();
    void collectImages();
    void processJson(const Brannor::Velk::AtrionContentRequest& request, Brannor::Velk::HttpGetResult result);
    using ActiveDownload = std::list<ActiveContentDownload>::iterator;
    bool inImagePhase(const std::string& temporaryFilePath) const;
    void startImagePhase(ActiveDownload download, const std::vector<std::string>& names);
    void startWaitingImages(ActiveContentDownload& download);
    // Handles the images that are in; true when every job of the download is done.
    bool collectImagesOf(ActiveContentDownload& download);
    void completeImagePhase(ActiveDownload download);
    void finishWithoutDownloads(ActiveDownload download);
    // Falls back and ends the image phase; afterDownloads logs that the downloads failed.
    void failImagePhase(ActiveDownload download, bool afterDownloads);
    // Ends the image phase with the answer.
    void endImagePhase(ActiveDownload download, const Brannor::Velk::AtrionContentDownloadResult& result);

    BackgroundResult<Brannor::Velk::HttpGetResult> readSimulatedDocument(const std::string& path);
    BackgroundResult<Brannor::Velk::HttpGetBinaryResult> readSimulatedImage(const std::string& name);
    static std::size_t imagesInFlight(const ActiveContentDownload& download);
    BackgroundResult<Brannor::Velk::ErrorCode> writeImage(const std::string& path, std::vector<std::uint8_t> bytes);

    void fallBack(const Brannor::Velk::AtrionContentRequest& request);
    void answer(const Brannor::Velk::AtrionContentDownloadResult& result, const std::string& senderID);

    RuntimeServiceDependencies dependencies_;
    std::list<ActiveContentDownload> active_;
    std::size_t imagesInFlight_ = 0;  // of all active downloads
    std::string contentUrlTemplate_;
    std::string assetBaseUrl_;
    ContentResultFunction resultFunction_;
    std::vector<ContentJsonJob> jsonJobs_;
    RequestGate<Brannor::Velk::AtrionContentRequest> gate_;
    ContentCache cache_;
};

}  // namespace BrannorRuntime
