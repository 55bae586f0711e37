/*
 * Fetches a content document, then the images it names, and answers each request through the
 * result function. download() passes a request to the gate, which either answers it from the
 * cache, queues it or starts the document job. The owner then has to call processResults()
 * repeatedly: it takes only results that are ready, moves documents from jsonJobs_ to an image
 * phase in active_, and ends phases whose images are done. imagesInFlight_ counts running images
 * over all phases. A failed document or image is answered with the cache's fallback.
 */
#include "runtime/AtrionContentDownloader.h"

#include "account/IServerURLProvider.h"
#include "account/ITransfer.h"
#include "account/ServiceDiscovery.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/LogText.h"
#include "foundation/VelkErrorCategory.h"
#include "foundation/storage/IStorage.h"
#include "ipc/IPCMessage.h"
#include "runtime/BackgroundTask.h"
#include "runtime/CompactJson.h"
#include "runtime/ServiceUrlTemplates.h"
#include "runtime/SimulationFiles.h"

#include <spdlog/spdlog.h>

#include <utility>

namespace BrannorRuntime {

using namespace Brannor::Velk;
using nlohmann::json;

namespace {

constexpr RequestGateTexts kContentGateTexts{
    "No internet connection: Falling back to previous atrion content",
    "Token refresh running, queuing atrion content request. Queue size: {}",
};

// Content documents and images may be large and slow: they get the transfer's content bounds.
std::future<HttpGetResult> requestContentDocument(ITransfer& transfer, const std::string& url,
                                                  const HttpParameterList& headers) {
    return transfer.requestHttpGetAsync(url, {}, headers, HttpRequestKind::Content);
}

std::future<HttpGetBinaryResult> requestContentImage(ITransfer& transfer, const std::string& url) {
    return transfer.requestHttpGetBinaryAsync(url, HttpRequestKind::Content);
}

}  // namespace

// The gate calls back with one of two functions: the first answers from the cache, the second
// starts the download with the headers the gate supplies. Both hold this, so the object must stay
// at its address while the gate can call them.
AtrionContentDownloader::AtrionContentDownloader(const RuntimeServiceDependencies& dependencies,
                                                 ContentResultFunction resultFunction)
    : dependencies_(dependencies),
      resultFunction_(std::move(resultFunction)),
      gate_(
          dependencies, kContentGateTexts, [this](const AtrionContentRequest& request) { fallBack(request); },
          [this](const AtrionContentRequest& request, const HttpParameterList& headers) { startJson(request, headers); }),
      cache_(dependencies.storage, dependencies.platformSupport, dependencies.serverUrlProvider,
             dependencies.timestampProvider) {}

void AtrionContentDownloader::download(const AtrionContentRequest& request) {
    // The key and the language name folders and files of the cache: a request that could reach
    // outside it is refused before anything is read or written.
    if (!hasSafePathElements(request)) {
        // No fallback to the cache here, because that would build paths from the same refused key
        // and language. The answer is given before download() returns.
        AtrionContentDownloadResult refused;
        refused.requestID = request.requestID;
        answer(refused, request.senderID);
        return;
    }
    gate_.admit(request);
}

// The order lets a request move on as far as possible in one call: a released request can be
// collected and its images started at once. A document held back by another image phase is picked
// up in the call after that phase ends.
void AtrionContentDownloader::processResults() {
    gate_.retryQueued();
    collectJson();
    collectImages();
}

// An entry without image jobs does not stay in active_, as startImagePhase ends it on the spot.
// Requests still queued in the gate are not counted.
bool AtrionContentDownloader::hasPendingJobs() const {
    if (!jsonJobs_.empty()) return true;
    for (const ActiveContentDownload& download : active_) {
        if (!download.imageJobs.empty()) return true;
    }
    return false;
}

// The temporary path stands for product and language. Two phases with the same path would
// overwrite each other's document before it is finalized, so collectJson holds the second one
// back.
bool AtrionContentDownloader::inImagePhase(const std::string& temporaryFilePath) const {
    for (const ActiveContentDownload& download : active_) {
        if (download.temporaryFilePath == temporaryFilePath) return true;
    }
    return false;
}

void AtrionContentDownloader::startJson(const AtrionContentRequest& request, const HttpParameterList& headers) {
    spdlog::info("Downloading atrion content for: {}", textForLog(contentKey(request)));
    ContentJsonJob job;
    job.requestID = request.requestID;
    job.senderID = SenderID(request.senderID);
    job.request = request;

    const std::string simulationFile = contentSimulationFile(dependencies_.platformSupport);
    // The mere presence of this file switches to simulation. It is checked anew for each request,
    // and neither the URL nor the headers are used then.
    if (dependencies_.storage.fileExists(simulationFile)) {
        spdlog::info("Using simulation mode, reading from local file: {}", simulationFile);
        job.pending = readSimulatedDocument(simulationFile);
    } else {
        const std::int32_t environment = dependencies_.serverUrlProvider.getEnvironment();
        // Resolved for the first request that needs it and kept for later ones. A failure leaves
        // the member empty, so the next request tries again.
        if (contentUrlTemplate_.empty()) {
            std::string resolved;
            if (const ErrorCode error =
                    resolveServiceUrl(ServiceKey::VelkAtrionContent, environment, dependencies_.transfer, resolved);
                error.failed()) {
                spdlog::warn("Fetching atrion content url failed: {}", textForLog(error.toString()));
                // Answers within this call. The job is dropped without reaching jsonJobs_, so no
                // second answer can follow.
                fallBack(request);
                return;
            }
            contentUrlTemplate_ = resolved;
        }
        const std::string url = fillContentUrl(contentUrlTemplate_, request, cache_.readLastUpdate(request));
        job.pending = requestContentDocument(dependencies_.transfer, url, headers);
    }
    jsonJobs_.push_back(std::move(job));
}

BackgroundResult<HttpGetResult> AtrionContentDownloader::readSimulatedDocument(const std::string& path) {
    // The task captures the storage by reference and the path by value instead of this, so it
    // touches no member of the downloader. The storage must outlive the task.
    IStorage& storage = dependencies_.storage;
    auto failure = [] {
        HttpGetResult result;
        result.error = makeVelkCode(VelkGeneralFailure);
        return result;
    };
    return runInBackground<HttpGetResult>(
        dependencies_.wakeup,
        [&storage, path, failure] {
            json document;
            if (storage.loadJsonFile(path, document).failed()) {
                spdlog::error("Failed to read simulation JSON file: {}", path);
                return failure();
            }
            HttpGetResult result;
            // Turned back into text so that processJson handles a simulated document exactly like
            // one from the server.
            result.body = compactJson(document);
            return result;
        },
        failure);
}

void AtrionContentDownloader::collectJson() {
    // By index: answering may let a caller add requests.
    for (std::size_t index = 0; index < jsonJobs_.size();) {
        // This reference dies with the erase below, which is why the result and the request are
        // moved out first.
        ContentJsonJob& job = jsonJobs_[index];
        // A document that is in waits while its product and language are in their image phase.
        if (!isReady(job.pending) || inImagePhase(cache_.contentFilePath(job.request, true))) {
            ++index;
            continue;
        }
        HttpGetResult result = takeResult(job.pending);
        const AtrionContentRequest request = std::move(job.request);
        // Erased before processing, because the answer may lead to a new download() that appends
        // to this vector. The index stays: with jobs A, B, C and B taken at 1, C now stands at 1
        // and is looked at next.
        jsonJobs_.erase(jsonJobs_.begin() + static_cast<std::ptrdiff_t>(index));
        processJson(request, std::move(result));
    }
}

// A failed transfer, an unreadable body or a failed store each answer with the fallback and stop
// here. Otherwise the request goes on into its image phase, which then owes the answer.
void AtrionContentDownloader::processJson(const AtrionContentRequest& request, HttpGetResult result) {
    spdlog::info("Processing atrion content JSON download result for requestID: {}", request.requestID);
    if (result.error.failed()) {
        spdlog::warn("Atrion content JSON download failed: {}, falling back to previous content",
                     textForLog(result.error.toString()));
        fallBack(request);
        return;
    }
    ErrorCode parseError;
    // Parsed before anything is stored, so a broken body does not touch the temporary file.
    std::optional<json> document = parseJsonLogged(result.body, parseError);
    if (!document) {
        spdlog::error("Failed to parse atrion content JSON: {}, falling back to previous content",
                      textForLog(parseError.toString()));
        fallBack(request);
        return;
    }
    spdlog::info("Successfully parsed atrion content JSON, updating timestamp and extracting image URLs");
    const std::string temporaryPath = cache_.contentFilePath(request, true);
    // Stored as it was received: written back in another form, a body the transfer took could grow
    // past what the readers of content files take.
    if (const ErrorCode error = cache_.storeDocumentText(result.body, temporaryPath); error.failed()) {
        spdlog::error("Failed to store temporary atrion content JSON: {}", textForLog(error.toString()));
        fallBack(request);
        return;
    }
    const std::vector<std::string> names = collectImageNames(*document);
    // The iterator is the handle for the whole phase and holds until endImagePhase erases the
    // entry. From the moment the path is set, inImagePhase reports this product and language as
    // busy.
    const ActiveDownload download = active_.insert(active_.end(), ActiveContentDownload{});
    download->temporaryFilePath = temporaryPath;
    download->request = request;
    startImagePhase(download, names);
}

// Either ends the phase at once or leaves jobs for collectImages to finish. The calls that end it
// erase the entry, so each is followed by a return and download must not be used after it.
void AtrionContentDownloader::startImagePhase(ActiveDownload download, const std::vector<std::string>& names) {
    spdlog::info("Starting download of {} image URLs for requestID: {}", names.size(), download->request.requestID);
    if (names.empty()) {
        spdlog::info("No images to download, finalizing JSON immediately");
        finishWithoutDownloads(download);
        return;
    }
    const std::string folder = cache_.imagesFolder();
    if (!dependencies_.storage.fileExists(folder)) {
        spdlog::info("Images directory doesn't exist, creating: {}", folder);
        if (const ErrorCode error = dependencies_.storage.createDirectories(folder); error.failed()) {
            spdlog::error("Failed to create images directory: {}", error.toString());
            failImagePhase(download, false);
            return;
        }
    }

    const std::int32_t environment = dependencies_.serverUrlProvider.getEnvironment();
    const std::string simulationFile = contentSimulationFile(dependencies_.platformSupport);
    const bool simulation = dependencies_.storage.fileExists(simulationFile);
    if (simulation) spdlog::info("Running in simulation mode, using local files from: {}", simulationFile);
    // Of three names with one already on disk, two become jobs and one goes into these lists. Name
    // and path are added together, so equal positions belong together.
    std::vector<std::string> skippedNames;
    std::vector<std::string> skippedPaths;
    for (const std::string& name : names) {
        const std::string localPath = cache_.imageFilePath(name);
        // Existence is the whole check; the content is not looked at. That holds only as long as
        // writeImage leaves no partial files.
        if (dependencies_.storage.fileExists(localPath)) {
            spdlog::info("Image already exists, skipping download: {}", textForLog(localPath));
            skippedNames.push_back(name);
            skippedPaths.push_back(localPath);
            continue;
        }
        // In simulation mode the URL stays empty, and startWaitingImages takes that as the sign to
        // read a local file.
        ImageDownloadJob job;
        job.imageName = name;
        if (!simulation) {
            // Looked up at the first image that is really missing, so a fully cached document
            // needs no lookup. If it fails, no job has been queued yet and nothing is in flight.
            if (assetBaseUrl_.empty()) {
                std::string resolved;
                if (const ErrorCode error = resolveServiceUrl(ServiceKey::VelkAtrionAssetBaseUrl, environment,
                                                              dependencies_.transfer, resolved);
                    error.failed()) {
                    spdlog::warn("Fetching atrion asset base url failed: {}", textForLog(error.toString()));
                    failImagePhase(download, false);
                    return;
                }
                assetBaseUrl_ = resolved;
            }
            job.url = assetBaseUrl_ + name;
        }
        download->imageJobs.push_back(std::move(job));
    }
    // Kept in the entry because the phase is usually completed in a later call, where these names
    // are needed for finalizing.
    download->skippedNames = std::move(skippedNames);
    download->skippedPaths = std::move(skippedPaths);
    spdlog::info("Queued {} downloads, skipped {} existing images", download->imageJobs.size(),
                 download->skippedNames.size());
    if (download->imageJobs.empty()) {
        spdlog::info("All images were skipped, processing completion directly");
        finishWithoutDownloads(download);
        return;
    }
    startWaitingImages(*download);
}

std::size_t AtrionContentDownloader::imagesInFlight(const ActiveContentDownload& download) {
    std::size_t running = 0;
    // A job counts from its start until it is done, so the time its file is being written is
    // included.
    for (const ImageDownloadJob& job : download.imageJobs) running += job.started && !job.done ? 1 : 0;
    return running;
}

// Starts jobs in list order while both the limit for this download and the one over all downloads
// leave room. Jobs that find no room stay unstarted until collectImagesOf calls this again.
void AtrionContentDownloader::startWaitingImages(ActiveContentDownload& download) {
    std::size_t running = imagesInFlight(download);
    for (ImageDownloadJob& job : download.imageJobs) {
        if (running >= kMaxImageDownloadsInFlight || imagesInFlight_ >= kMaxImageDownloadsInFlightInAll) return;
        if (job.started) continue;
        if (job.url.empty()) {
            job.pending = readSimulatedImage(job.imageName);
        } else {
            spdlog::info("Downloading {}", textForLog(job.url));
            job.pending = requestContentImage(dependencies_.transfer, job.url);
        }
        // Raised together with the flag, so a job is counted once. collectImagesOf lowers
        // imagesInFlight_ exactly where it sets done; a new way out of a job must do the same, or
        // slots are lost for good.
        job.started = true;
        ++running;
        ++imagesInFlight_;
    }
}

BackgroundResult<HttpGetBinaryResult> AtrionContentDownloader::readSimulatedImage(const std::string& name) {
    IStorage& storage = dependencies_.storage;
    const std::string path =
        imageSimulationFolder(dependencies_.platformSupport) + dependencies_.platformSupport.getPathSeparator() + name;
    auto failure = [] {
        HttpGetBinaryResult result;
        result.error = makeVelkCode(VelkGeneralFailure);
        return result;
    };
    return runInBackground<HttpGetBinaryResult>(
        dependencies_.wakeup,
        [&storage, path, failure] {
            // A missing or empty file counts as a failed download, whereas a read error is passed
            // on as it is. In each case the body is left empty.
            if (!storage.fileExists(path)) return failure();
            HttpGetBinaryResult result;
            if (const ErrorCode error = storage.readBinaryFile(path, result.body); error.failed()) {
                result.body.clear();
                result.error = error;
                return result;
            }
            if (result.body.empty()) return failure();
            return result;
        },
        failure);
}

void AtrionContentDownloader::collectImages() {
    // Completing a download ends its phase and removes it from the list.
    for (ActiveDownload download = active_.begin(); download != active_.end();) {
        // Taken before the entry may be erased by completeImagePhase, after which download can no
        // longer be advanced.
        const ActiveDownload next = std::next(download);
        if (collectImagesOf(*download)) completeImagePhase(download);
        download = next;
    }
}

// Takes each job through its two waits, first for the bytes and then for the file, and returns
// true once all are done. A job whose write is ready at once passes both in one call.
bool AtrionContentDownloader::collectImagesOf(ActiveContentDownload& download) {
    for (ImageDownloadJob& job : download.imageJobs) {
        if (job.done || !job.started) continue;
        if (!job.writeStarted) {
            if (!isReady(job.pending)) continue;
            HttpGetBinaryResult result = takeResult(job.pending);
            if (result.error.failed()) {
                spdlog::error("Failed to download image '{}': {}", textForLog(job.imageName),
                              textForLog(result.error.toString()));
                // One failure does not stop the other images. They are still fetched and saved,
                // and the phase fails only at its end, so a later request finds them on disk and
                // skips them.
                job.result = result.error;
                job.done = true;
                --imagesInFlight_;
                continue;
            }
            job.localPath = cache_.imageFilePath(job.imageName);
            job.writing = writeImage(job.localPath, std::move(result.body));
            job.writeStarted = true;
        }
        // The job keeps its slot while the write runs, so the limits also bound how many image
        // bodies wait in memory for the disk.
        if (!isReady(job.writing)) continue;
        if (const ErrorCode error = takeWriteResult(job.writing); error.failed()) {
            spdlog::error("Failed to write image to disk: {}", textForLog(job.localPath));
            job.result = error;
        } else {
            spdlog::info("Successfully downloaded and saved image: {} -> {}", textForLog(job.imageName),
                         textForLog(job.localPath));
        }
        job.done = true;
        --imagesInFlight_;
    }
    // Slots freed above are filled right away. This also gives a download that got no slot
    // earlier, because others held them all, a new chance on each call.
    startWaitingImages(download);
    for (const ImageDownloadJob& job : download.imageJobs) {
        if (!job.done) return false;
    }
    return true;
}

BackgroundResult<ErrorCode> AtrionContentDownloader::writeImage(const std::string& path, std::vector<std::uint8_t> bytes) {
    // The bytes are moved into the task, which may run on after this function has returned. The
    // second function supplies the result when no thread can be had, so the job still ends, as
    // failed.
    IStorage& storage = dependencies_.storage;
    // Written complete or not at all: a torn file would count as cached later.
    return runInBackground<ErrorCode>(
        dependencies_.wakeup, [&storage, path, bytes = std::move(bytes)] { return storage.writeBinaryFile(path, bytes); },
        [] { return makeVelkCode(VelkGeneralFailure, "no thread for the write"); });
}

// All or nothing: one failed image is enough for the fallback, and the new document is then not
// finalized. Called only when no job is running any more.
void AtrionContentDownloader::completeImagePhase(ActiveDownload download) {
    bool anyFailed = false;
    for (const ImageDownloadJob& job : download->imageJobs) anyFailed = anyFailed || job.result.failed();
    if (anyFailed) {
        failImagePhase(download, true);
        return;
    }
    std::vector<std::string> names;
    std::vector<std::string> paths;
    for (const ImageDownloadJob& job : download->imageJobs) {
        names.push_back(job.imageName);
        paths.push_back(job.localPath);
    }
    // Both lists get the downloaded images first and then the skipped ones, so names[i] still
    // belongs to paths[i]. With b and c downloaded and a skipped, the order is b, c, a in each.
    names.insert(names.end(), download->skippedNames.begin(), download->skippedNames.end());
    paths.insert(paths.end(), download->skippedPaths.begin(), download->skippedPaths.end());
    if (cache_.finalizeContentFile(download->temporaryFilePath, download->request, names, paths).failed()) {
        failImagePhase(download, true);
        return;
    }
    spdlog::info("Atrion content download completed successfully for requestID: {}", download->request.requestID);
    AtrionContentDownloadResult result;
    result.requestID = download->request.requestID;
    result.success = true;
    result.value = cache_.contentFilePath(download->request, false);
    endImagePhase(download, result);
}

// Used when the document names no images, with both lists empty, or when all were on disk already.
// The result follows the finalizing alone. The path is filled in either way, so a receiver has to
// look at success first.
void AtrionContentDownloader::finishWithoutDownloads(ActiveDownload download) {
    AtrionContentDownloadResult result;
    result.requestID = download->request.requestID;
    result.success = !cache_.finalizeContentFile(download->temporaryFilePath, download->request,
                                                 download->skippedNames, download->skippedPaths)
                          .failed();
    result.value = cache_.contentFilePath(download->request, false);
    endImagePhase(download, result);
}

// afterDownloads only decides on the extra warning; callers that fail before an image was started
// have already logged their reason.
void AtrionContentDownloader::failImagePhase(ActiveDownload download, bool afterDownloads) {
    if (afterDownloads) spdlog::warn("Image download process failed, attempting fallback");
    // The fallback result is computed from the request before endImagePhase runs and erases the
    // entry holding it.
    endImagePhase(download, cache_.fallBack(download->request));
}

void AtrionContentDownloader::endImagePhase(ActiveDownload download, const AtrionContentDownloadResult& result) {
    // Copied because the erase destroys the request. Erasing comes before the answer, so a
    // receiver that calls back in finds this phase already gone.
    const std::string senderID = download->request.senderID;
    active_.erase(download);
    answer(result, senderID);
}

void AtrionContentDownloader::fallBack(const AtrionContentRequest& request) {
    answer(cache_.fallBack(request), request.senderID);
}

void AtrionContentDownloader::answer(const AtrionContentDownloadResult& result, const std::string& senderID) {
    // Without a result function the answer is silently dropped. Otherwise the receiver runs inside
    // this call, so callers finish their changes to the job lists first.
    if (resultFunction_) resultFunction_(result, SenderID(senderID));
}

}  // namespace BrannorRuntime
