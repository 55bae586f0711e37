#include "RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace Brannor::Velk::Testing {
namespace {

namespace fs = std::filesystem;

using ContentRequestTest = RuntimeServiceTest;

// Key and language become folder and file names of the cache: anything that could name another
// folder is refused at once, before any request or file.
TEST_F(ContentRequestTest, RequestsWhosePathElementsCouldLeaveTheCacheFailAtOnce) {
    // Each entry spoils one field of an otherwise valid request, so a missed check shows up under
    // its own name. The NUL case gives its length, 4, because a plain literal would end at the NUL
    // and leave just "..", which is a case of its own.
    const struct {
        const char* name;
        std::function<void(AtrionContentRequest&)> change;
    } cases[] = {
        {"company ../x", [](AtrionContentRequest& r) { r.company = "../x"; }},
        {"application a:b", [](AtrionContentRequest& r) { r.applicationName = "a:b"; }},
        {"version with backslash", [](AtrionContentRequest& r) { r.applicationVersion = "2\\1"; }},
        {"licence a/b", [](AtrionContentRequest& r) { r.licenseType = "a/b"; }},
        {"language .", [](AtrionContentRequest& r) { r.language = "."; }},
        {"language ..", [](AtrionContentRequest& r) { r.language = ".."; }},
        {"language ..\\x", [](AtrionContentRequest& r) { r.language = "..\\x"; }},
        {"language ../x", [](AtrionContentRequest& r) { r.language = "../x"; }},
        {"language a:b", [](AtrionContentRequest& r) { r.language = "a:b"; }},
        {"language with NUL", [](AtrionContentRequest& r) { r.language = std::string("..\0x", 4); }},
        {"language with control characters", [](AtrionContentRequest& r) { r.language = "e\x01n\n"; }},
        {"language with a line end", [](AtrionContentRequest& r) { r.language = "en\n"; }},
        {"language with 0x1f", [](AtrionContentRequest& r) { r.language = "e\x1fn"; }},
        {"application with a tab", [](AtrionContentRequest& r) { r.applicationName = "Syn\tth"; }},
        {"licence with a carriage return", [](AtrionContentRequest& r) { r.licenseType = "edu\r"; }},
    };
    signIn("access-1");
    int requestID = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AtrionContentRequest request = contentRequest(++requestID);
        c.change(request);
        // Without this the size check below would count the answers of earlier cases too.
        client().contentResults.clear();
        // The call itself succeeds even for a refused request; the refusal reaches the client as a
        // result with success false and an empty value.
        ASSERT_FALSE(service().downloadAtrionContent(request).failed());
        // Answered inside the call, without a pass of the loop.
        ASSERT_EQ(client().contentResults.size(), 1u);
        EXPECT_EQ(client().contentResults[0], (AtrionContentDownloadResult{requestID, false, ""}));
        EXPECT_TRUE(service().isIdle());
    }
    // Checked once for the whole table: nothing in the loop clears the request list or removes
    // folders, so a trace left by one case is still there.
    EXPECT_TRUE(standin().requests().empty());
    EXPECT_FALSE(fs::exists(runtimeFolder()));
    // The refusal also comes before the access token is refreshed.
    EXPECT_EQ(refresher_.refreshCalls, 0);
}

// A product's values are percent-encoded where they enter the URL, so that none can change the
// path or the query of a request that carries the user's token; ordinary values stay as they are.
TEST_F(ContentRequestTest, ProductValuesCannotChangeThePathOrQuery) {
    signIn("access-1");
    // The characters ?, =, # and & are not refused as path elements, so this language gets as far
    // as the URL and has to be encoded there.
    AtrionContentRequest request = contentRequest(1, "en?x=1#frag&y");
    // Expected as A%2FB%3FC%23D%26E%20F: the value is sent in upper case and a space becomes %20,
    // not a plus sign.
    request.value = "a/b?c#d&e f";
    // Expected as edu%2Bplus. The lower-casing has to come before the encoding, or the escape
    // itself would turn into %2b.
    request.licenseType = "Edu+Plus";
    downloadContent(request);
    ASSERT_EQ(contentGets().size(), 1u);
    EXPECT_EQ(contentGets()[0].target,
              "/content/acme/synth/pro/2.1/en%3Fx%3D1%23frag%26y.json?license=edu%2Bplus&uuid=A%2FB%3FC%23D%26E%20F"
              "&lastUpdate=0");
    EXPECT_EQ(contentGets()[0].header("Authorization"), "Bearer access-1");
}

// The plain folder is for an empty licence type or exactly "perpetual". The comparison is
// case-sensitive while the suffix is lower-cased, so "Perpetual" gets a folder of its own,
// acme-synthpro-2.1-perpetual.
TEST_F(ContentRequestTest, LicenceTypeNamesTheCacheFolder) {
    const struct {
        const char* licence;
        const char* key;
    } cases[] = {{"perpetual", "acme-synthpro-2.1"},
                 {"", "acme-synthpro-2.1"},
                 {"Perpetual", "acme-synthpro-2.1-perpetual"},
                 {"Education", "acme-synthpro-2.1-education"}};
    int requestID = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.licence);
        AtrionContentRequest request = contentRequest(++requestID);
        request.licenseType = c.licence;
        EXPECT_EQ(downloadContent(request).value, keyFolder(c.key) + "/en.json");
    }
}

// Two requests at the same moment, also for one product and language (one temporary file): each is
// answered once, with its own request ID, and neither takes the other's image phase.
TEST_F(ContentRequestTest, ConcurrentRequestsAreEachAnsweredOnce) {
    // The second client has its own address, so an answer delivered to the wrong client shows up
    // in the ID lists below.
    auto second = connectClient("ipc://Other1.0FEDCBA9876543210FEDCBA9876543210");
    // Images arrive slowly, so the later documents come in during the first image phase.
    for (const char* image : {"/assets/banner.png", "/assets/news-1.png", "/assets/news-2.png"}) {
        addFault({.path = image, .delayMs = 300});
    }
    scriptContent({{"only", {{"image", "de-only.png"}}}}, "de");
    addFault({.path = "/assets/de-only.png", .delayMs = 300});

    // 101, 201 and 202 share en_tmp.json and en.json although two clients send them; 102 differs
    // in language alone and uses its own files.
    const std::vector<AtrionContentRequest> requests = {
        contentRequest(101, "en", kClientAddress),
        contentRequest(201, "en", "ipc://Other1.0FEDCBA9876543210FEDCBA9876543210"),
        contentRequest(102, "de", kClientAddress),
        contentRequest(202, "en", "ipc://Other1.0FEDCBA9876543210FEDCBA9876543210"),
    };
    // All four are handed over before the loop runs, so that they overlap; waiting for each answer
    // in turn would test nothing concurrent.
    for (const AtrionContentRequest& request : requests) ASSERT_FALSE(service().downloadAtrionContent(request).failed());
    EXPECT_FALSE(service().isIdle());
    ASSERT_TRUE(pumpUntil([&] { return client().contentResults.size() + second->contentResults.size() >= 4; }));
    ASSERT_TRUE(pumpUntil([&] { return service().isIdle(); }));
    // The wait above ends at four answers. These extra passes give a duplicate the chance to
    // arrive, which the exact ID lists would then reveal.
    for (int pass = 0; pass < 20; ++pass) service().processResults();

    // Sorted, because the order in which the answers arrive is not fixed. EXPECT is used inside
    // since a fatal ASSERT needs a function that returns void, and this one returns the list.
    auto ids = [](const std::vector<AtrionContentDownloadResult>& results) {
        std::vector<std::int32_t> found;
        for (const auto& result : results) {
            EXPECT_TRUE(result.success) << result.requestID;
            found.push_back(result.requestID);
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(ids(client().contentResults), (std::vector<std::int32_t>{101, 102}));
    EXPECT_EQ(ids(second->contentResults), (std::vector<std::int32_t>{201, 202}));
    EXPECT_EQ(readJsonFile(keyFolder() + "/en.json")["banner"]["image"], imagesFolder() + "/banner.png");
    EXPECT_EQ(readJsonFile(keyFolder() + "/de.json")["only"]["image"], imagesFolder() + "/de-only.png");
    EXPECT_FALSE(fs::exists(keyFolder() + "/en_tmp.json"));
    EXPECT_FALSE(fs::exists(keyFolder() + "/de_tmp.json"));
}

// Image values name files of the images folder; none can stand for the folder, its parent or a
// place outside it.
TEST_F(ContentRequestTest, ImageValuesNeverNameAPlaceOutsideTheImagesFolder) {
    // The last part of a value counts, with both kinds of slash as separators: "../../escape.png"
    // gives escape.png and "..\\..\\win.png" gives win.png. The other four values leave no usable
    // name and take image.png instead.
    scriptContent({{"items",
                    {{{"image", "."}},
                     {{"image", ".."}},
                     {{"image", "https://cdn.example/dir/"}},
                     {{"image", "../../escape.png"}},
                     {{"image", "..\\..\\win.png"}},
                     {{"image", "?only=query"}}}}});
    LogCapture log;
    const AtrionContentDownloadResult result = downloadContent(contentRequest(1));
    EXPECT_TRUE(result.success);
    std::vector<std::string> fetched;
    for (const StandinRequest& image : imageGets()) fetched.push_back(image.path);
    std::sort(fetched.begin(), fetched.end());
    // Four values end up as image.png and each is fetched by itself: six values make six requests.
    EXPECT_EQ(fetched, (std::vector<std::string>{"/assets/escape.png", "/assets/image.png", "/assets/image.png",
                                                 "/assets/image.png", "/assets/image.png", "/assets/win.png"}));
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(imagesFolder())) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    // The four fetches of image.png share one file, so six requests leave three files.
    EXPECT_EQ(files, (std::vector<std::string>{"escape.png", "image.png", "win.png"}));
    EXPECT_FALSE(fs::exists(contentFolder() + "/escape.png"));
    EXPECT_FALSE(fs::exists(runtimeFolder() + "/escape.png"));
    EXPECT_TRUE(log.contains(spdlog::level::err, "Can't extract image file name from .."));
    EXPECT_TRUE(log.contains(spdlog::level::err, "Can't extract image file name from https://cdn.example/dir/"));
}

// A broken image download writes nothing: a torn file would count as cached from then on.
TEST_F(ContentRequestTest, BrokenImageDownloadLeavesNoFile) {
    // The fault applies once, so the retry below gets the image.
    addFault({.path = "/assets/news-1.png", .drop = true, .times = 1});
    const AtrionContentDownloadResult failed = downloadContent(contentRequest(1));
    // One missing image fails the whole request here, as there is no earlier content to fall back
    // to.
    EXPECT_FALSE(failed.success);
    EXPECT_FALSE(fs::exists(imagesFolder() + "/news-1.png"));
    EXPECT_TRUE(fs::exists(imagesFolder() + "/banner.png"));  // written ones stay

    standin().clearRequests();
    const AtrionContentDownloadResult retried = downloadContent(contentRequest(2));
    EXPECT_TRUE(retried.success);
    // The images written by the failed request count as cached, so the retry fetches just the one
    // that is missing.
    ASSERT_EQ(imageGets().size(), 1u);
    EXPECT_EQ(imageGets()[0].path, "/assets/news-1.png");
}

TEST_F(ContentRequestTest, DocumentsOfAnyShapeAreStoredAndAnswered) {
    LogCapture quiet(spdlog::level::warn);  // one line per skipped image
    std::string deep = "{\"image\":\"deep.png\"}";
    // The object sits inside 200 arrays, 201 levels in all, and must still be accepted. The 300
    // levels of DocumentsThatCannotBeReadFallBack must not, so the nesting limit has to stay
    // between the two.
    for (int level = 0; level < 200; ++level) deep = "[" + deep + "]";
    nlohmann::json huge = nlohmann::json::array();
    for (int i = 0; i < 20000; ++i) huge.push_back({{"title", std::string(40, 'x')}, {"image", "cached.png"}});
    nlohmann::json many = nlohmann::json::array();
    std::vector<std::string> manyImages;
    for (int i = 0; i < 40; ++i) {
        many.push_back({{"image", "many-" + std::to_string(i) + ".png"}});
        manyImages.push_back("/assets/many-" + std::to_string(i) + ".png");
    }
    // Sorted as text like the fetched paths, which puts many-10.png before many-2.png; the order
    // of the loop above would not match.
    std::sort(manyImages.begin(), manyImages.end());
    // No download has run yet in this test, so the folder is made here. The file's content is no
    // real picture: being there is enough for all 20000 items to skip the fetch.
    fs::create_directories(imagesFolder());
    writeFile(imagesFolder() + "/cached.png", "png");

    // In the case of image values that are not text, n1.png is not fetched because it is a bare
    // string in an array, while n2.png is the text value of an inner "image" member.
    const struct {
        const char* name;
        std::string body;
        std::vector<std::string> images;  // fetched, sorted
    } cases[] = {
        {"array", R"([{"image":"a1.png"},"text",3,null])", {"/assets/a1.png"}},
        {"string", R"("just text")", {}},
        {"number", "42", {}},
        {"empty object", "{}", {}},
        // An "image" that is not text is walked like any other member.
        {"image values that are not text",
         R"({"image":5,"x":{"image":null},"y":{"image":["n1.png"]},"z":{"image":{"image":"n2.png"}}})",
         {"/assets/n2.png"}},
        {"nested 200 levels", deep, {"/assets/deep.png"}},
        {"20000 items naming a cached image", huge.dump(), {}},
        {"40 images, more than are fetched at once", many.dump(), manyImages},
    };
    int requestID = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin().clearFaults();
        standin().clearRequests();
        addFault({.path = contentPath(), .status = 200, .body = c.body});
        const AtrionContentDownloadResult result = downloadContent(contentRequest(++requestID));
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.value, keyFolder() + "/en.json");
        // The JSON library gives a discarded value for text it cannot parse when told not to
        // throw, so this checks that the stored file is valid JSON.
        EXPECT_FALSE(readJsonFile(result.value).is_discarded());
        std::vector<std::string> fetched;
        for (const StandinRequest& image : imageGets()) fetched.push_back(image.path);
        std::sort(fetched.begin(), fetched.end());
        EXPECT_EQ(fetched, c.images);
    }
    // en.json now holds the document of the last case, the one with 40 images, so index 39 is its
    // last entry.
    const nlohmann::json stored = readJsonFile(keyFolder() + "/en.json");
    EXPECT_EQ(stored[39]["image"], imagesFolder() + "/many-39.png");
}

TEST_F(ContentRequestTest, DocumentsThatCannotBeReadFallBack) {
    std::string tooDeep = "1";
    for (int level = 0; level < 300; ++level) tooDeep = "[" + tooDeep + "]";
    // Nested too deep, cut off in the middle, empty, and a complete value followed by more text:
    // each must be refused as a whole. No case stores a document, so none leaves the next one
    // anything to fall back to.
    const std::string cases[] = {tooDeep, "{\"a\":", "", "{} trailing"};
    int requestID = 0;
    for (const std::string& body : cases) {
        SCOPED_TRACE(body.substr(0, 20));
        standin().clearFaults();
        addFault({.path = contentPath(), .status = 200, .body = body});
        LogCapture log;
        const AtrionContentDownloadResult result = downloadContent(contentRequest(++requestID));
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(log.anyLineContains("Failed to parse atrion content JSON")) << log.text();
        EXPECT_FALSE(fs::exists(keyFolder() + "/en_tmp.json"));
    }
}

// One slow image server holds only the product and language whose image it is: another product's
// document, and another language of the same product, are answered beside its image phase.
TEST_F(ContentRequestTest, ASlowImageHoldsOnlyItsOwnProductAndLanguage) {
    scriptContent({{"banner", {{"image", "slow.png"}}}});
    // 15 bytes, one a second.
    addFault({.path = "/assets/slow.png", .status = 200, .body = std::string(15, 'p'), .trickleBytes = 1,
              .trickleIntervalMs = 1000});
    // Without images this document can be answered as soon as it is stored, so its time shows
    // whether it was held up by the other request.
    scriptContent({{"title", "no images"}}, "de");
    AtrionContentRequest otherProduct = contentRequest(3);
    otherProduct.applicationName = "Drum";
    addFault({.path = "/content/acme/drum/pro/2.1/en.json", .status = 200, .body = R"({"title":"drums"})"});

    ASSERT_FALSE(service().downloadAtrionContent(contentRequest(1)).failed());
    // The others may start only once the slow image is under way; sent earlier, they could be
    // answered before there is anything to hold them up.
    ASSERT_TRUE(pumpUntil([&] { return !imageGets().empty(); })) << "the slow image was never asked for";
    // Returns a copy, because the result list can grow while the loop is pumped.
    const auto answered = [&](std::int32_t requestID) {
        for (const AtrionContentDownloadResult& result : client().contentResults) {
            if (result.requestID == requestID) return std::optional<AtrionContentDownloadResult>(result);
        }
        return std::optional<AtrionContentDownloadResult>();
    };
    for (const AtrionContentRequest& request : {otherProduct, contentRequest(2, "de")}) {
        SCOPED_TRACE(request.applicationName + " " + request.language);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_FALSE(service().downloadAtrionContent(request).failed());
        ASSERT_TRUE(pumpUntil([&] { return answered(request.requestID).has_value(); }));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::cout << "answered beside the slow image after " << took.count() << " ms\n";
        // Generous: held behind the image, the answer would take about 15 s.
        EXPECT_LT(took, std::chrono::seconds(3));
        EXPECT_TRUE(answered(request.requestID)->success);
        // Two answers of under 3 s each leave plenty of the 15 s, so request 1 must still be open
        // after both rounds.
        EXPECT_FALSE(answered(1).has_value()) << "the slow image is still on its way";
    }
    EXPECT_EQ(readJsonFile(keyFolder("acme-drumpro-2.1") + "/en.json"), nlohmann::json({{"title", "drums"}}));

    // Most of the slow transfer passes in this wait, so it has to stay shorter than pumpUntil is
    // ready to wait.
    ASSERT_TRUE(pumpUntil([&] { return answered(1).has_value(); }));
    EXPECT_TRUE(answered(1)->success);
    EXPECT_EQ(readJsonFile(keyFolder() + "/en.json")["banner"]["image"], imagesFolder() + "/slow.png");
    EXPECT_TRUE(service().isIdle());
}

}  // namespace
}  // namespace Brannor::Velk::Testing
