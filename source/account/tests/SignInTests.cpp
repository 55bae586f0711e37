#include "LogCapture.h"
#include "OAuthTestSupport.h"
#include "account/OAuthHelpers.h"
#include "foundation/process/Launcher.h"
#include "ipc/service/ProtocolHandlerReceiverSocket.h"

#include <filesystem>

namespace Brannor::Velk {
namespace {

using Testing::OAuthTest;
using Testing::redirectSegment;

// Gives an empty string both for a missing parameter and for an empty one. The count() check comes
// first because at() throws on a missing name.
std::string queryValue(const std::string& url, const std::string& name) {
    return parseQueryParameters(url).count(name) ? parseQueryParameters(url).at(name) : std::string();
}

TEST_F(OAuthTest, BrowserSignInExchangesTheCodeAndStoresTheTokens) {
    Testing::LogCapture log;
    const OAuthTokens tokens = signIn();

    ASSERT_EQ(launcher.openedUrls.size(), 1u);
    const std::string& url = launcher.openedUrls[0];
    // Only the start of the URL is compared, up to "state=", because the value after it belongs to
    // this one sign-in.
    EXPECT_EQ(url.rfind("https://prod.localhost:" + std::to_string(standin().port()) + "/oidc/authorize?client_id=brannor-qorvane&response_type=code&state=", 0), 0u) << url;
    EXPECT_EQ(queryValue(url, "redirect_uri"), "net-brannor-qorvane://login/");
    EXPECT_EQ(queryValue(url, "code_challenge_method"), "S256");

    const auto provider = identity();
    ASSERT_EQ(provider["exchanges"].size(), 1u);
    // The provider's own check that the verifier sent with the code hashes to the challenge sent
    // with the browser URL.
    EXPECT_TRUE(provider["exchanges"][0]["s256Valid"].get<bool>()) << provider["exchanges"][0].dump();
    EXPECT_EQ(loginsCompleted, 1);
    EXPECT_EQ(tokensChangedThreads.size(), 1u);
    // Reading the flag also clears it, so a change is reported once and the second call returns
    // false.
    EXPECT_TRUE(controller->takeTokensChanged());
    EXPECT_FALSE(controller->takeTokensChanged());

    EXPECT_EQ(tokens.accessToken, provider["accessTokens"][0].get<std::string>());
    EXPECT_EQ(tokens.userDisplayName, "Ada Tester");
    EXPECT_EQ(tokens.userEmail, "ada.tester@example.test");
    // The lower bound of 3000 seconds leaves room for time passing during the test, where an exact
    // expiry would not.
    EXPECT_GT(tokens.expiryTime, clock.now() + 3000);

    // The refresh token lies in the Secret Service; the token file holds only the ID token and the user.
    std::optional<std::string> secret;
    ASSERT_FALSE(storage->getSecret(storage->credentialTarget(), secret).failed());
    EXPECT_EQ(secret, tokens.refreshToken);
    const std::string file = Testing::readFile(storage->dataFolder() + "/access.txt");
    EXPECT_NE(file.find(tokens.idToken), std::string::npos);
    EXPECT_NE(file.find("Ada Tester"), std::string::npos);
    EXPECT_NE(file.find("ada.tester@example.test"), std::string::npos);
    // Neither the access token nor the refresh token may reach the file, which is why the reopened
    // storage below returns an empty access token.
    EXPECT_EQ(file.find(tokens.accessToken), std::string::npos);
    EXPECT_EQ(file.find(tokens.refreshToken), std::string::npos);

    // A new process finds the sign-in, without the access token.
    StorageImpl reopened(clock, "Qorvane", "-oauth-test-" + std::to_string(::getpid()));
    // The same product name and suffix lead the second object to the same stored data, while it
    // shares no memory with the first. What it loads must therefore come from the file and the
    // secret store.
    ASSERT_FALSE(reopened.init(Production).failed());
    const auto loaded = reopened.loadTokens();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->refreshToken, tokens.refreshToken);
    EXPECT_EQ(loaded->accessToken, "");

    // Shows that the capture does record this sign-in; without it, the checks for absent secrets
    // below would also pass on an empty log.
    EXPECT_TRUE(log.contains(spdlog::level::info, "Received URI redirect"));
    const std::string code = provider["codes"][0]["code"].get<std::string>();
    for (const std::string& secretText : std::vector<std::string> {code, tokens.accessToken, tokens.refreshToken, tokens.idToken}) {
        EXPECT_FALSE(log.anyLineContains(secretText)) << log.text();
    }
}

TEST_F(OAuthTest, EachSignInIsExchangedWithItsOwnVerifier) {
    ASSERT_FALSE(controller->startLogin().failed());
    ASSERT_FALSE(controller->startLogin().failed());
    ASSERT_EQ(launcher.appUris.size(), 2u);
    // The older of two open sign-ins is answered. If the controller remembered only the latest
    // verifier, the provider would find that it does not match the first challenge. Afterwards the
    // second session is still open.
    controller->handleRedirectUri(redirectSegment(launcher.appUris[0]));
    const auto provider = identity();
    ASSERT_EQ(provider["exchanges"].size(), 1u);
    EXPECT_TRUE(provider["exchanges"][0]["s256Valid"].get<bool>());
    EXPECT_EQ(loginsCompleted, 1);
    EXPECT_EQ(controller->openSessionCount(), 1u);
}

TEST_F(OAuthTest, RedirectsThatMakeNoTokenRequest) {
    // A used state: the same redirect a second time.
    signIn();
    ASSERT_EQ(tokenRequests(), 1u);
    Testing::LogCapture log;
    // The first use of this redirect removed its session, so the replay finds no match and sends
    // nothing to the provider.
    controller->handleRedirectUri(redirectSegment(launcher.appUris.back()));
    EXPECT_TRUE(log.contains(spdlog::level::err, "Can't find matching OAuth session data"));

    // An unknown state, an empty text, an error redirect of a real sign-in.
    controller->handleRedirectUri("?code=abc&state=0123456789abcdef");
    controller->handleRedirectUri("");
    EXPECT_TRUE(log.contains(spdlog::level::err, "Empty OAuth response"));
    // This switches the provider to refusing until it is switched back further down, so the
    // redirect carries a genuine state but an error instead of a code.
    identity("POST", R"({"denyAuthorization":true})");
    ASSERT_FALSE(controller->startLogin().failed());
    const std::string denied = launcher.appUris.back();
    EXPECT_NE(denied.find("error=access_denied"), std::string::npos) << denied;
    controller->handleRedirectUri(redirectSegment(denied));
    EXPECT_TRUE(log.contains(spdlog::level::err, "Error parsing token from redirect URL"));
    EXPECT_EQ(controller->openSessionCount(), 0u) << "the error redirect spent its state";

    // Sessions older than an hour, or beyond the ten newest.
    identity("POST", R"({"denyAuthorization":false})");
    ASSERT_FALSE(controller->startLogin().failed());
    const std::string stale = launcher.appUris.back();
    // The limit is exclusive: a session aged exactly 3600 seconds is already too old.
    clock.offset += 3600;
    controller->handleRedirectUri(redirectSegment(stale));
    for (int i = 0; i < 11; ++i) ASSERT_FALSE(controller->startLogin().failed());
    // Eleven sign-ins follow the stale one, so the entry eleven from the end is the first of them.
    // The list keeps ten, which means that this one has just been pushed out.
    controller->handleRedirectUri(redirectSegment(launcher.appUris[launcher.appUris.size() - 11]));
    EXPECT_EQ(controller->openSessionCount(), 10u);

    EXPECT_EQ(tokenRequests(), 1u);
    EXPECT_EQ(loginsCompleted, 1);
    // The four are the replayed redirect, the unknown state, the stale session and the one pushed
    // out. The empty text and the error redirect are logged with other messages.
    EXPECT_EQ(log.count("error|Can't find matching OAuth session data"), 4u) << log.text();
}

TEST_F(OAuthTest, RedirectBeforeTheCallbacksAreSetStaysPending) {
    // An empty login-completed callback is enough by itself to hold back the token exchange: the
    // redirect is taken in, but nothing is requested or stored.
    controller->setLoginCompletedCallback({});
    ASSERT_FALSE(controller->startLogin().failed());
    controller->handleRedirectUri(redirectSegment(launcher.appUris.back()));
    EXPECT_EQ(tokenRequests(), 0u);
    EXPECT_FALSE(storage->loadTokens());
}

// The process's provider, hashing to zeros (its failure answer) while fail is set.
class FailingCryptoProvider final : public ICryptoProvider {
public:
    ErrorCode init() override { return getCryptoProvider().init(); }
    // Does not pass the call on, because the wrapped provider is shared by the whole process and
    // is still used after this object is gone.
    ErrorCode shutdown() override { return {}; }
    Sha256Digest sha256Digest(const std::string& data) override {
        return fail ? Sha256Digest{} : getCryptoProvider().sha256Digest(data);
    }
    // Public so that a test can switch it while a controller is already using the provider.
    bool fail = true;
};

TEST_F(OAuthTest, FailuresBeforeTheBrowserAreReturnedAndKeepNoSession) {
    FailingCryptoProvider crypto;
    // A controller of its own, because the fixture's one uses the working provider. The crypto
    // object is declared first and so outlives the controller that uses it.
    OAuthController noDigest(*storage, *transfer, crypto, launcher, clock, decoder, *configuration);
    const ErrorCode error = noDigest.startLogin();
    // An all-zero digest is treated as a failure and not hashed into a challenge, so the sign-in
    // stops before a browser opens or a session is kept.
    EXPECT_EQ(error.message, "PKCE: SHA-256 of the code verifier failed");
    EXPECT_TRUE(launcher.openedUrls.empty());
    EXPECT_EQ(noDigest.openSessionCount(), 0u);
    EXPECT_EQ(identity()["authorizations"].size(), 0u);
    crypto.fail = false;  // the same controller signs in once the digest works
    ASSERT_FALSE(noDigest.startLogin().failed());
    ASSERT_EQ(launcher.openedUrls.size(), 1u);
    // A SHA-256 digest has 32 bytes, or 256 bits; at six bits per base64url character and without
    // padding that makes 43 characters.
    EXPECT_EQ(queryValue(launcher.openedUrls[0], "code_challenge").size(), 43u);
    launcher.openedUrls.clear();

    // Discovery now points at port 1, where the request fails. A new ServerEnvironment is needed
    // as well, since one that has completed its record would answer from that and never connect.
    environment_.setVariable(kDiscoveryTemplateVariable, "https://#{env}.localhost:1/rest/");
    ServerEnvironment unreachable;
    OAuthController offline(*storage, *transfer, getCryptoProvider(), launcher, clock, decoder, unreachable);
    EXPECT_TRUE(offline.startLogin().failed());
    EXPECT_TRUE(launcher.openedUrls.empty());
    EXPECT_EQ(offline.openSessionCount(), 0u);
}

TEST_F(OAuthTest, IdentityProviderRefusesBadExchanges) {
    controller->setLoginCompletedCallback({});  // the test makes the exchanges itself
    ASSERT_FALSE(controller->startLogin().failed());
    const std::string code = queryValue(launcher.appUris.back(), "code");
    ASSERT_FALSE(code.empty());
    ClientServerAccessData configuration;
    ErrorCode error;
    // Only the token endpoint is needed from this record, so that the requests below go to the
    // same place as the controller's.
    environmentSource.getClientServerAccessData(error, *transfer, configuration);
    const auto exchange = [&](const std::string& verifier, const std::string& redirectUri) {
        return transfer->requestHttpPost(configuration.tokenEndpoint,
                                         {{"grant_type", "authorization_code"}, {"client_id", "brannor-qorvane"},
                                          {"code_verifier", verifier}, {"redirect_uri", redirectUri}, {"code", code}},
                                         {});
    };
    // PKCE requires at least 43 characters in a verifier, so this one has a valid form and is
    // refused only because its hash differs.
    const HttpPostResult wrongVerifier = exchange(std::string(43, 'A'), "net-brannor-qorvane://login/");
    EXPECT_EQ(wrongVerifier.httpStatus, 400);
    EXPECT_NE(wrongVerifier.body.find("invalid_grant"), std::string::npos);
    EXPECT_NE(wrongVerifier.body.find("does not match the challenge"), std::string::npos) << wrongVerifier.body;
    // The refused attempt has already spent the code, so even a correct verifier would come too
    // late. The next case needs a new sign-in to get a fresh code.
    const HttpPostResult spent = exchange(std::string(43, 'A'), "net-brannor-qorvane://login/");
    EXPECT_NE(spent.body.find("code already used"), std::string::npos) << spent.body;

    ASSERT_FALSE(controller->startLogin().failed());
    const std::string other = queryValue(launcher.appUris.back(), "code");
    const HttpPostResult wrongClient = transfer->requestHttpPost(
        configuration.tokenEndpoint, {{"grant_type", "authorization_code"}, {"client_id", "x"}, {"code", other}}, {});
    // The unknown client is answered with 401, although the request lacks a verifier and redirect
    // URI too; a bad grant from a known client gave 400 above.
    EXPECT_EQ(wrongClient.httpStatus, 401);
    const HttpPostResult wrongGrant = transfer->requestHttpPost(
        configuration.tokenEndpoint, {{"grant_type", "password"}, {"client_id", "brannor-qorvane"}}, {});
    EXPECT_NE(wrongGrant.body.find("unsupported_grant_type"), std::string::npos);
}

TEST_F(OAuthTest, SignInWaitsForARunningRefreshAndItsTokensStay) {
    signIn();
    clock.offset += 3600;
    // Holds the answer to the refresh for 1.5 seconds, which is the window in which the second
    // sign-in has to arrive.
    standin().addFault(Testing::StandinFault{.path = "/oidc/token", .method = "POST", .delayMs = 1500, .times = 1});
    controller->refreshTokensAsync(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The sign-in made the first token request, so a count of two means that the refresh has
    // reached the server. Going on earlier could let the new sign-in overtake it. The deadline
    // keeps a refresh that never starts from hanging the test.
    while (tokenRequests() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Fatal on purpose: with the refresh already finished, the rest would pass without any overlap
    // having taken place.
    ASSERT_FALSE(controller->isAsyncTokenRefreshDone()) << "the refresh request is held by the stand-in";
    Testing::LogCapture log;
    ASSERT_FALSE(controller->startLogin().failed());
    controller->handleRedirectUri(redirectSegment(launcher.appUris.back()));
    EXPECT_TRUE(log.contains(spdlog::level::err,
                             "Trying to acquire access token but another async token refresh is still running!"));
    EXPECT_TRUE(controller->isAsyncTokenRefreshDone()) << "collected by the sign-in";
    const auto provider = identity();
    // One request each for the first sign-in, the refresh and the second sign-in.
    EXPECT_EQ(tokenRequests(), 3u);
    // The stored access token is the one from the latest code exchange, so the refresh that
    // finished in between did not replace it.
    EXPECT_EQ(storage->loadTokens()->accessToken, provider["exchanges"].back()["accessToken"].get<std::string>());
}

// The headless browser program as the user's browser, and the service's hand-over socket.
TEST_F(OAuthTest, HeadlessBrowserHandsTheRedirectToTheService) {
    const std::string bin = environment_.root() + "/bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_symlink(Testing::buildPath("tools/headless-browser/velk-headless-browser"), bin + "/xdg-open");
    // The link's folder goes in front of the old PATH so that its xdg-open is found before an
    // installed one. The fallback is needed because building a std::string from a null pointer is
    // undefined.
    environment_.setVariable("PATH", bin + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin"));

    // Collects the URIs that the socket hands over. It is declared before the socket, which holds
    // a pointer to it, and is therefore destroyed after it.
    struct Receiver final : IProtocolHandlerSocketCallback {
        void onProtocolHandlerUri(const std::string& uri) override { received.push_back(uri); }
        std::vector<std::string> received;
    } receiver;
    ProtocolHandlerReceiverSocket socket(&receiver);
    // The socket must be listening before startLogin(), because the browser process may deliver
    // the redirect at once.
    ASSERT_FALSE(socket.open().failed());

    Launcher browserLauncher;
    // The redirect has to go back to this controller, since the session with the matching state
    // and verifier is held here and not in the fixture's controller.
    OAuthController service(*storage, *transfer, getCryptoProvider(), browserLauncher, clock, decoder, *configuration);
    int completed = 0;
    service.setLoginCompletedCallback([&completed] { ++completed; });
    ASSERT_FALSE(service.startLogin().failed());

    // The deadline is looked at only between calls of receive(), so it bounds the number of rounds
    // and cannot interrupt one that is waiting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (receiver.received.empty() && std::chrono::steady_clock::now() < deadline) ASSERT_FALSE(socket.receive().failed());
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0].rfind("net-brannor-qorvane://login/?code=", 0), 0u);
    service.handleRedirectUri(redirectSegment(receiver.received[0]));
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(identity()["exchanges"][0]["s256Valid"].get<bool>());
}

}  // namespace
}  // namespace Brannor::Velk
