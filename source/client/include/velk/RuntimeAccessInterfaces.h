#pragma once

#include "velk/IClientApplicationInfo.h"
#include "velk/InterfaceIds.h"
#include "velk/IOrbase.h"

#include <cstdint>

// The interfaces of the runtime access library towards products. Texts are NUL-terminated UTF-8;
// the library copies what it is given at once.
namespace Brannor::BrannorRuntimeAccess {

using Velk::IClientApplicationInfo;
using Velk::IOrbase;
using Velk::OrbaseIID;
using Velk::OrbaseResult;

// The session handed out by CreateBrannorRuntimeService, with one reference.
class IClientSession : public IOrbase {
public:
    static constexpr OrbaseIID iid = Velk::kIID_IClientSession;
    // Ends the session: no further results are delivered. Returns 0.
    virtual OrbaseResult endSession() = 0;

protected:
    ~IClientSession() = default;
};

// What the product wants content for; implemented by the product.
class IAtrionContentRequest : public IOrbase {
public:
    virtual const char* getCompany() = 0;
    virtual const char* getApplicationName() = 0;
    virtual const char* getApplicationDerivate() = 0;
    virtual const char* getApplicationVersion() = 0;
    virtual const char* getLanguage() = 0;
    virtual const char* getLicenseType() = 0;
    virtual const char* getValue() = 0;

protected:
    ~IAtrionContentRequest() = default;
};

class IAtrionContentService : public IOrbase {
public:
    static constexpr OrbaseIID iid = Velk::kIID_IAtrionContentService;
    // Sends the request; the result comes later through IAtrionContentDownloadCallback. Returns 0.
    virtual OrbaseResult startAtrionContentDownload(IAtrionContentRequest* request) = 0;

protected:
    ~IAtrionContentService() = default;
};

class IVersionCheckerService : public IOrbase {
public:
    static constexpr OrbaseIID iid = Velk::kIID_IVersionCheckerService;
    // Sends the request; the result comes later through IVersionCheckCallback. Returns 0.
    virtual OrbaseResult startVersionCheck(const char* platform, const char* version, const char* value) = 0;

protected:
    ~IVersionCheckerService() = default;
};

// A content result: status 1 success, 0 failure; the value is the content file's path.
class IAtrionContentDownloadResult : public IOrbase {
public:
    static constexpr OrbaseIID iid = Velk::kIID_IAtrionContentDownloadResult;
    virtual std::int32_t getStatus() = 0;
    virtual const char* getValue() = 0;

protected:
    ~IAtrionContentDownloadResult() = default;
};

class IVersionCheckResult : public IOrbase {
public:
    static constexpr OrbaseIID iid = Velk::kIID_IVersionCheckResult;
    virtual const char* getVersion() = 0;
    virtual const char* getData() = 0;

protected:
    ~IVersionCheckResult() = default;
};

// Implemented by the product on its host callbacks object; called on the library's delivery
// thread. A result object lives for the call; addRef keeps it longer (release it then).
class IAtrionContentDownloadCallback : public IOrbase {
public:
    static constexpr OrbaseIID iid = Velk::kIID_IAtrionContentDownloadCallback;
    virtual OrbaseResult onAtrionContentDownloadResult(IAtrionContentDownloadResult* result) = 0;

protected:
    ~IAtrionContentDownloadCallback() = default;
};

class IVersionCheckCallback : public IOrbase {
public:
    static constexpr OrbaseIID iid = Velk::kIID_IVersionCheckCallback;
    virtual OrbaseResult onVersionCheckResult(IVersionCheckResult* maintenance, IVersionCheckResult* major) = 0;

protected:
    ~IVersionCheckCallback() = default;
};

}  // namespace Brannor::BrannorRuntimeAccess
