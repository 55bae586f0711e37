/*
 * Brings the engine up in two stages. prepare reads the settings and lets the provider build its
 * services; initialise then readies transfer, storage and crypto, connects the sign-in
 * controller's callbacks, registers the URI commands and publishes the first sign-in state.
 * initialise depends on the settings that prepare loaded, and a transfer or crypto failure ends it
 * before a callback or command is registered.
 */
#include "Hollin.h"

#include "account/IOAuthController.h"
#include "account/ITransfer.h"
#include "account/ServerEnvironment.h"
#include "foundation/Logging.h"
#include "foundation/crypto/ICryptoProvider.h"
#include "foundation/storage/IStorage.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {
namespace {

const char* environmentName(std::int32_t environment) {
    if (environment == 0) return "development";
    if (environment == 1) return "staging";
    // Values other than 0 and 1 count as production, including ones out of range.
    return "production";
}

}  // namespace

void Hollin::prepare() {
    // Must come before setup, which can then build its services with the environment already
    // chosen.
    loadSettings();
    provider_.setup();
}

void Hollin::loadSettings() {
    // Starts from the current settings, so a failed load or unreadable text keeps them.
    ServiceSettings loaded = settings_;
    IStorage& storage = provider_.getStorage();
    std::string text;
    if (storage.loadSettings(text).failed()) {
        spdlog::error("Failed to load settings. Using default settings.");
    } else if (std::optional<ServiceSettings> read = readServiceSettings(text)) {
        loaded = *read;
    }
    std::string diagnosticText;
    if (!storage.loadDiagnosticSettings(diagnosticText).failed()) {
        if (std::optional<DiagnosticSettings> diagnostics = parseDiagnosticSettings(diagnosticText))
            diagnosticSettings_ = *diagnostics;
    }
    settings_ = loaded;
    settingsLoaded_ = true;

    // Done before the lines that follow, so that their debug output is not lost.
    if (settings_.enableDebugLog) enableDebugLogLevel();
    if (settings_.environmentType != 2)
        spdlog::info("Setting up environment: {}", environmentName(settings_.environmentType));
    provider_.getServerEnvironment().setEnvironment(settings_.environmentType);
    uiState_.setEnvironmentType(settings_.environmentType);
    // Comes last because it holds up the start; the settings are already in place by then.
    if (diagnosticSettings_.waitForDebuggerHOLN) {
        spdlog::info("Waiting for debugger...");
        waitForDebugger();
        spdlog::info("Waiting for debugger...DONE");
    }
}

void Hollin::saveSettings() { provider_.getStorage().storeSettings(writeServiceSettings(settings_)); }

ErrorCode Hollin::initialise() {
    ITransfer& transfer = provider_.getTransfer();
    transfer.setTlsRevocationForceSoftFail(settings_.tlsRevocationForceSoftFail);
    // The environment type is passed in, so the settings have to be loaded before the storage is
    // opened.
    provider_.getStorage().init(settings_.environmentType);
    if (ErrorCode result = transfer.initialiseTransfer("Hollin", settings_.networkCheckOperationTimeoutSeconds);
        result.failed()) {
        spdlog::error("Failed to initialise curl. {}", result.toString());
        return result;
    }
    if (ErrorCode result = provider_.getCryptoProvider().init(); result.failed()) {
        spdlog::error("Failed to initialise crypto. {}", result.toString());
        return result;
    }
    IOAuthController* controller = oauth();
    if (controller) {
        // A negative setting would wrap to a huge threshold: held at zero (the controller's minimum applies).
        const std::int64_t minutes = settings_.asyncTokenRefreshThresholdMinutes;
        // Minutes become seconds: 5 gives 300, and -3 gives 0.
        controller->setAsyncTokenRefreshThreshold(static_cast<std::uint64_t>(minutes > 0 ? minutes : 0) * 60U);
    }
    // Malformed tokens are removed before updateLoggedInState reads them, so they never show as a
    // signed-in user.
    checkStoredTokens();
    if (controller) {
        // Both callbacks keep a pointer to this engine, so it has to exist for as long as the
        // controller may call them.
        controller->setLoginCompletedCallback([this] { onLoginCompleted(); });
        controller->setTokensChangedCallback([this] { onTokensChanged(); });
    }
    registerUriCommands();
    updateLoggedInState();
    // Started after the first read of the sign-in data, which a running refresh would race.
    if (controller && provider_.getStorage().loadTokens()) controller->refreshTokensAsync(false);
    return {};
}

}  // namespace Brannor::Velk
