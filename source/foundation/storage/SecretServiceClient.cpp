/*
 * Stores, looks up and clears secrets in the Secret Service through libsecret's asynchronous
 * calls, made to look synchronous. Each public function creates one BoundedAsyncCalls, connects,
 * and runs its steps through it in turn, so a single deadline covers the connection and all later
 * steps together. For each step, wait yields a result for the matching finish function, or null
 * when time ran out; a GError from the later steps becomes a keychain code in serviceError. What
 * outlives a call is libsecret's cached service connection, which is dropped when it proves
 * unusable.
 */
#include "SecretServiceClient.h"

#include "foundation/storage/BoundedAsyncCalls.h"
#include "foundation/storage/KeychainErrorCategory.h"

#include <libsecret/secret.h>

#include <memory>

namespace Brannor::Keychain {

using Velk::ErrorCode;

namespace {

// Items are matched by the schema name as well as by the "target" attribute, so changing either
// makes entries stored earlier impossible to find. The null name ends the attribute list.
const SecretSchema* secretSchema() {
    static const SecretSchema schema = {
        "net.brannor.Velk.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
// Frees the list nodes and also drops the reference held on each item.
struct ItemListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using ResultPtr = std::unique_ptr<GAsyncResult, GObjectUnref>;
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

ErrorCode timeoutError(const BoundedAsyncCalls& calls) {
    return makeKeychainError(KeychainTimeout, "no answer of the Secret Service within " +
                                                  std::to_string(calls.timeout().count()) + " ms");
}

// Tells whether the error means that no working service was reached: its name has no owner, it
// could not be started, or the bus is gone. An unknown object or method counts too, since whatever
// answered does not offer the expected interface.
bool isConnectionError(const GError* error) {
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_NO_SERVER:
            case G_DBUS_ERROR_DISCONNECTED:
            case G_DBUS_ERROR_UNKNOWN_OBJECT:
            case G_DBUS_ERROR_UNKNOWN_METHOD:
            case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
            case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
            case G_DBUS_ERROR_SPAWN_FAILED:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
                return true;
            default:
                return false;
        }
    }
    return error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CLOSED;
}

// Covers time limits reported by D-Bus or GIO themselves, which can strike before the deadline of
// BoundedAsyncCalls.
bool isTimeoutError(const GError* error) {
    if (error->domain == G_DBUS_ERROR) {
        return error->code == G_DBUS_ERROR_NO_REPLY || error->code == G_DBUS_ERROR_TIMEOUT ||
               error->code == G_DBUS_ERROR_TIMED_OUT;
    }
    return error->domain == G_IO_ERROR && error->code == G_IO_ERROR_TIMED_OUT;
}

// A failed step as a keychain code; the service's own message goes into the details.
ErrorCode serviceError(const BoundedAsyncCalls& calls, const GError* error) {
    // This must come first: a step cancelled by the deadline usually ends with
    // G_IO_ERROR_CANCELLED, which would otherwise be reported below as cancelled by the user.
    if (calls.timedOut()) return timeoutError(calls);
    const std::string details = error && error->message ? error->message : "unknown failure";
    if (!error) return makeKeychainError(KeychainInternalError, details);
    if (isConnectionError(error)) {
        // The cached connection to the service is stale: the next call builds a fresh one.
        secret_service_disconnect();
        return makeKeychainError(KeychainServiceUnreachable, details);
    }
    if (isTimeoutError(error)) return makeKeychainError(KeychainTimeout, details);
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
        return makeKeychainError(KeychainAccessDenied, details);
    }
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) {
        return makeKeychainError(KeychainCancelled, details);
    }
    return makeKeychainError(KeychainInternalError, details);
}

// Has to succeed before any other step. On success service holds a reference with a session open
// for transferring secrets; on failure it stays empty.
ErrorCode connect(BoundedAsyncCalls& calls, ServicePtr& service) {
    // The shared session-bus connection would end the whole process when the bus goes away: a
    // keyring that disappears must only make secret operations fail.
    ResultPtr busResult(calls.wait([&](GAsyncReadyCallback callback, gpointer userData) {
        g_bus_get(G_BUS_TYPE_SESSION, calls.cancellable(), callback, userData);
    }));
    if (!busResult) return timeoutError(calls);
    GError* rawError = nullptr;
    std::unique_ptr<GDBusConnection, GObjectUnref> bus(g_bus_get_finish(busResult.get(), &rawError));
    ErrorPtr error(rawError);
    if (!bus) {
        if (calls.timedOut()) return timeoutError(calls);
        return makeKeychainError(KeychainServiceUnreachable, error ? error->message : "no session bus");
    }
    // The session connection is shared within the process, so the setting outlives this reference
    // and also applies to libsecret's use of the bus. It is made before the service is fetched so
    // that no later step runs without it.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);

    ResultPtr serviceResult(calls.wait([&](GAsyncReadyCallback callback, gpointer userData) {
        secret_service_get(SECRET_SERVICE_OPEN_SESSION, calls.cancellable(), callback, userData);
    }));
    if (!serviceResult) return timeoutError(calls);
    // GLib expects the error pointer to be null on entry. Ownership of any new error moves to
    // error right after the finish call.
    rawError = nullptr;
    service.reset(secret_service_get_finish(serviceResult.get(), &rawError));
    error.reset(rawError);
    if (!service) {
        if (calls.timedOut()) return timeoutError(calls);
        // Drops whatever libsecret has cached, so that the next operation starts from a new
        // connection.
        secret_service_disconnect();
        return makeKeychainError(KeychainServiceUnreachable, error ? error->message : "no Secret Service");
    }
    return {};
}

// The target is read as a C string, so it must hold no NUL; the checks in KeychainSecureStorage
// ensure this for its calls. The final nullptr ends the variadic attribute list.
AttributesPtr attributesFor(const std::string& target) {
    return AttributesPtr(secret_attributes_build(secretSchema(), "target", target.c_str(), nullptr));
}

// The items of the target, locked ones included, optionally with their secrets.
ErrorCode search(BoundedAsyncCalls& calls, SecretService* service, const std::string& target, bool loadSecrets,
                 ItemListPtr& items) {
    const AttributesPtr attributes = attributesFor(target);
    // SECRET_SEARCH_ALL asks for all matches instead of just one. Unlocking is not requested, so
    // locked items come back as locked and the callers decide what that means.
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
    ResultPtr result(calls.wait([&](GAsyncReadyCallback callback, gpointer userData) {
        secret_service_search(service, secretSchema(), attributes.get(), flags, calls.cancellable(), callback,
                              userData);
    }));
    if (!result) return timeoutError(calls);
    GError* rawError = nullptr;
    items.reset(secret_service_search_finish(service, result.get(), &rawError));
    ErrorPtr error(rawError);
    // An empty GList is a null pointer, so null alone does not show a failure. The error is
    // therefore tested first, and null without an error means that nothing matched.
    if (error) return serviceError(calls, error.get());
    if (!items) return makeKeychainError(KeychainNotFound, "no secret stored for the target");
    return {};
}

bool anyLocked(GList* items) {
    for (GList* it = items; it; it = it->next) {
        if (secret_item_get_locked(SECRET_ITEM(it->data))) return true;
    }
    return false;
}

ErrorCode lockedError() { return makeKeychainError(KeychainAccessDenied, "the keyring holding the secret is locked"); }

}  // namespace

// Writes to the default collection with the target as the visible label. An item there with the
// same attributes is updated, so storing twice leaves the newer value.
ErrorCode storeSecretBytes(const std::string& target, const std::string& bytes, std::chrono::milliseconds timeout) {
    BoundedAsyncCalls calls(timeout);
    ServicePtr service;
    if (ErrorCode error = connect(calls, service); error.failed()) return error;

    const AttributesPtr attributes = attributesFor(target);
    // The explicit length keeps NUL bytes inside the value; with -1 libsecret would stop at the
    // first one.
    const ValuePtr value(secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream"));
    ResultPtr result(calls.wait([&](GAsyncReadyCallback callback, gpointer userData) {
        secret_service_store(service.get(), secretSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT, target.c_str(),
                             value.get(), calls.cancellable(), callback, userData);
    }));
    // Cancelling does not take back a request already sent, so a timeout does not prove that
    // nothing was stored.
    if (!result) return timeoutError(calls);
    GError* rawError = nullptr;
    const gboolean stored = secret_service_store_finish(service.get(), result.get(), &rawError);
    const ErrorPtr error(rawError);
    if (!stored) return serviceError(calls, error.get());
    return {};
}

// bytes is assigned only on success.
ErrorCode lookupSecretBytes(const std::string& target, std::string& bytes, std::chrono::milliseconds timeout) {
    BoundedAsyncCalls calls(timeout);
    ServicePtr service;
    if (ErrorCode error = connect(calls, service); error.failed()) return error;

    ItemListPtr items;
    if (ErrorCode error = search(calls, service.get(), target, true, items); error.failed()) return error;
    // The first unlocked item with a loaded secret wins. With a locked item followed by a readable
    // one, the second is returned and the locked one causes no error.
    for (GList* it = items.get(); it; it = it->next) {
        auto* item = SECRET_ITEM(it->data);
        if (secret_item_get_locked(item)) continue;
        const ValuePtr value(secret_item_get_secret(item));
        if (!value) continue;
        gsize length = 0;
        const gchar* data = secret_value_get(value.get(), &length);
        // The data belongs to value, so it is copied before value is released. Using the length
        // instead of a terminator preserves inner NUL bytes.
        bytes.assign(data ? data : "", data ? length : 0);
        return {};
    }
    // A locked keyring is not an absent secret: the caller must not take the user as signed out.
    if (anyLocked(items.get())) return lockedError();
    // Reached when no item is locked and yet none of them delivered a secret.
    return makeKeychainError(KeychainInternalError, "the stored secret could not be read");
}

ErrorCode clearSecretBytes(const std::string& target, std::chrono::milliseconds timeout) {
    BoundedAsyncCalls calls(timeout);
    ServicePtr service;
    if (ErrorCode error = connect(calls, service); error.failed()) return error;

    ItemListPtr items;
    // Searching first lets a missing entry and a locked one be told apart before anything is
    // removed. The secrets themselves are not needed and so are not loaded.
    if (ErrorCode error = search(calls, service.get(), target, false, items); error.failed()) return error;
    // One locked match refuses the whole removal: with one locked and one unlocked item, neither
    // is cleared and the caller gets KeychainAccessDenied.
    if (anyLocked(items.get())) return lockedError();

    const AttributesPtr attributes = attributesFor(target);
    ResultPtr result(calls.wait([&](GAsyncReadyCallback callback, gpointer userData) {
        secret_service_clear(service.get(), secretSchema(), attributes.get(), calls.cancellable(), callback, userData);
    }));
    if (!result) return timeoutError(calls);
    GError* rawError = nullptr;
    const gboolean removed = secret_service_clear_finish(service.get(), result.get(), &rawError);
    const ErrorPtr error(rawError);
    if (error) return serviceError(calls, error.get());
    // False without an error means that nothing was removed, for example because another process
    // cleared the entry after the search above.
    if (!removed) return makeKeychainError(KeychainNotFound, "no secret stored for the target");
    return {};
}

}  // namespace Brannor::Keychain
