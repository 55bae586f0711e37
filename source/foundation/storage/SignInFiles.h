#pragma once

#include "foundation/ErrorCode.h"
#include "foundation/storage/OAuthTokens.h"

#include <optional>
#include <string>

namespace Brannor::Velk {

// "access.txt": one line of JSON with the keys idToken, issuedAtTime, userDisplayName, userEmail
// and version 1, in that order, without a final line break. Neither token of the session is in it.
std::string encodeTokenFile(const OAuthTokens& tokens);
// "expiryinfo.txt": {"expiryTime":...,"userID":...}.
std::string encodeExpiryFile(const TokenExpiryInfo& info);

// The first JSON value of the text read into a record (tokens: refreshToken, accessToken and
// expiryTime left empty). On a fault, nothing, and fault names its kind and position: the
// description never repeats any of the text, which holds the user's ID token, name and e-mail.
std::optional<OAuthTokens> decodeTokenFile(const std::string& text, std::string& fault);
std::optional<TokenExpiryInfo> decodeExpiryFile(const std::string& text, std::string& fault);

// Reads a sign-in file; files beyond a sane size are refused rather than read into memory.
ErrorCode readSignInFile(const std::string& path, std::string& text);

// Creates the data folder with its parents and keeps it private (mode 0700, owned by the user).
ErrorCode preparePrivateDataFolder(const std::string& path);

// Replaces the file as a whole with mode 0600.
ErrorCode writePrivateFile(const std::string& path, const std::string& text);

}  // namespace Brannor::Velk
