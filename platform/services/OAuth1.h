#pragma once
// OAuth 1.0a request signing with HMAC-SHA1 (RFC 5849), on OpenSSL.
//
// The OAuth protocol parameters (oauth_consumer_key, oauth_token, oauth_nonce, ...) and any
// extra ones a step needs (oauth_callback, oauth_verifier) go into the Authorization header;
// request parameters go into the signed body or query, as the caller sends them. A file part
// attached after signing is not covered by the signature (multipart bodies never are).
// The clock and the nonce source are injectable so that signatures can be reproduced.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace services::oauth {

using Params = std::vector<std::pair<std::string, std::string>>;

struct Consumer {
    std::string key, secret;
};

struct Token {
    std::string key, secret;
    std::string sessionHandle;  // empty when the service gave none
};

// RFC 3986 percent-encoding: unreserved characters kept, every other byte as %XX (upper case).
std::string percentEncode(const std::string& text);
// Decodes %XX escapes ("+" stays "+"); malformed escapes are kept as they are.
std::string percentDecode(const std::string& text);

// The signature base string: METHOD&encoded base URI&encoded normalised parameters, where the
// parameters are the given ones plus those of the URL's query, sorted by encoded name, then
// value. The base URI drops the query and fragment, lower-cases scheme and host and drops the
// default port.
std::string signatureBaseString(const std::string& method, const std::string& url, const Params& params);
// base64(HMAC-SHA1(encoded consumer secret & encoded token secret, base string)).
std::string hmacSha1Signature(const std::string& baseString, const std::string& consumerSecret,
                              const std::string& tokenSecret);

class Signer {
public:
    using ClockFn = std::function<int64_t()>;      // seconds since the epoch
    using NonceFn = std::function<std::string()>;  // a fresh nonce per request

    Signer(Consumer consumer, std::optional<Token> token = std::nullopt);
    void setClock(ClockFn clock) { clock_ = std::move(clock); }
    void setNonceSource(NonceFn nonce) { nonce_ = std::move(nonce); }
    // oauth_version="1.0" is sent unless switched off (it is optional in the protocol).
    void setIncludeVersion(bool include) { includeVersion_ = include; }

    // The OAuth parameters for one request, oauth_signature included, in header order.
    Params sign(const std::string& method, const std::string& url, const Params& requestParams,
                const Params& extraOAuthParams = {}) const;
    // The Authorization header's value ("OAuth k="v", ...") for one request.
    std::string authorizationHeader(const std::string& method, const std::string& url,
                                    const Params& requestParams, const Params& extraOAuthParams = {}) const;

private:
    Consumer consumer_;
    std::optional<Token> token_;
    ClockFn clock_;
    NonceFn nonce_;
    bool includeVersion_ = true;
};

// 32 hexadecimal digits from RAND_bytes.
std::string randomNonce();

// oauth_token=...&oauth_token_secret=...[&oauth_session_handle=...] (values percent-decoded);
// nullopt when the key or the secret is missing.
std::optional<Token> parseTokenResponse(const std::string& body);

}  // namespace services::oauth
