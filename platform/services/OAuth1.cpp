/*
 * Signs HTTP requests with OAuth 1.0 HMAC-SHA1 and reads tokens out of a form-encoded answer.
 * authorizationHeader() formats what sign() returns; sign() gathers the oauth_ parameters, has
 * signatureBaseString() merge them with the request's parameters and the URL's query into one
 * canonical string, and has hmacSha1Signature() key that with both secrets. The clock and the
 * nonce source are callables set in the constructor and called anew for each signature.
 */
#include "platform/services/OAuth1.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace services::oauth {

namespace {

bool unreserved(unsigned char c)
{
    // Spelled-out ASCII ranges do not depend on the locale, as isalnum() would; a different set
    // would change the signature.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Splits "a=1&b=2" into decoded pairs; a piece without "=" is a name with an empty value.
Params parseQuery(const std::string& query)
{
    Params out;
    size_t start = 0;
    // With <= an empty query or a trailing '&' gives one more, empty piece, which is skipped;
    // start then becomes size + 1 and the loop ends.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string piece = query.substr(start, end - start);
        if (!piece.empty()) {
            size_t eq = piece.find('=');
            // Without '=' eq is npos, and substr(0, npos) takes the whole piece as the name.
            std::string name = piece.substr(0, eq);
            std::string value = eq == std::string::npos ? "" : piece.substr(eq + 1);
            // '+' must become a space before decoding, so that an encoded plus survives: "a+b%2Bc"
            // gives "a b+c".
            std::replace(name.begin(), name.end(), '+', ' ');
            std::replace(value.begin(), value.end(), '+', ' ');
            out.emplace_back(percentDecode(name), percentDecode(value));
        }
        start = end + 1;
    }
    return out;
}

std::string base64(const unsigned char* data, size_t size)
{
    // Four characters for every three bytes, rounded up, plus the NUL that EVP_EncodeBlock writes.
    // A 20-byte SHA-1 digest needs 28 + 1; the returned count leaves out the NUL, so resize()
    // drops it.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, int(size));
    out.resize(size_t(n));
    return out;
}

}  // namespace

std::string percentEncode(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that bytes above 127 index the hex table correctly: the UTF-8 bytes C3 A9
    // become "%C3%A9".
    for (unsigned char c : text) {
        if (unreserved(c)) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string percentDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after the '%'. A cut-off or malformed one, such as "%4"
        // or "%zz", is copied through unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string signatureBaseString(const std::string& method, const std::string& url, const Params& params)
{
    std::string rest = url;
    // The fragment goes first, so that a '?' inside it is not taken for the start of a query.
    if (auto hash = rest.find('#'); hash != std::string::npos)
        rest.resize(hash);
    std::string query;
    if (auto q = rest.find('?'); q != std::string::npos) {
        query = rest.substr(q + 1);
        rest.resize(q);
    }
    auto schemeEnd = rest.find("://");
    if (schemeEnd == std::string::npos)
        throw std::invalid_argument("OAuth: URL without scheme");
    std::string scheme = lower(rest.substr(0, schemeEnd));
    std::string authorityAndPath = rest.substr(schemeEnd + 3);
    auto slash = authorityAndPath.find('/');
    std::string authority = lower(authorityAndPath.substr(0, slash));
    // A bare host signs as "/". The path keeps its case, while scheme and host are lowered.
    std::string path = slash == std::string::npos ? "/" : authorityAndPath.substr(slash);
    if (auto at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    if ((scheme == "http" && authority.size() > 3 && authority.compare(authority.size() - 3, 3, ":80") == 0)
        || (scheme == "https" && authority.size() > 4 && authority.compare(authority.size() - 4, 4, ":443") == 0))
        authority.resize(authority.rfind(':'));

    std::vector<std::pair<std::string, std::string>> encoded;
    for (const auto& [k, v] : params)
        encoded.emplace_back(percentEncode(k), percentEncode(v));
    // Decoding and encoding again gives equal values one spelling: "%7e" and "~" both end up as
    // "~".
    for (const auto& [k, v] : parseQuery(query))
        encoded.emplace_back(percentEncode(k), percentEncode(v));
    // Sorts the encoded forms by name, then by value, so the result does not depend on the order
    // in which parameters were passed; repeated names all stay.
    std::sort(encoded.begin(), encoded.end());
    std::string normalised;
    for (const auto& [k, v] : encoded) {
        if (!normalised.empty())
            normalised += '&';
        normalised += k + "=" + v;
    }
    std::string upperMethod = method;
    for (char& c : upperMethod)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // The parameter string is encoded a second time, so its own '&' turns into "%26" and a space,
    // already "%20", into "%2520". That leaves bare '&' characters only as separators of the three
    // parts.
    return upperMethod + "&" + percentEncode(scheme + "://" + authority + path) + "&" + percentEncode(normalised);
}

std::string hmacSha1Signature(const std::string& baseString, const std::string& consumerSecret,
                              const std::string& tokenSecret)
{
    // The '&' stays even when the token secret is empty: the key is then the encoded consumer
    // secret followed by "&".
    std::string key = percentEncode(consumerSecret) + "&" + percentEncode(tokenSecret);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(baseString.data()),
         baseString.size(), digest, &length);
    return base64(digest, length);
}

std::string randomNonce()
{
    unsigned char bytes[16];
    // On failure the buffer holds nothing usable as a nonce, so this throws, and sign() lets the
    // exception through when this is its nonce source.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("OAuth: no random bytes for a nonce");
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

Signer::Signer(Consumer consumer, std::optional<Token> token)
    : consumer_(std::move(consumer)), token_(std::move(token))
{
    clock_ = [] {
        return int64_t(std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
    };
    nonce_ = randomNonce;
}

Params Signer::sign(const std::string& method, const std::string& url, const Params& requestParams,
                    const Params& extraOAuthParams) const
{
    Params oauth;
    oauth.emplace_back("oauth_consumer_key", consumer_.key);
    // Without a token, or with an empty key, the parameter is left out instead of being sent
    // empty.
    if (token_ && !token_->key.empty())
        oauth.emplace_back("oauth_token", token_->key);
    oauth.emplace_back("oauth_signature_method", "HMAC-SHA1");
    oauth.emplace_back("oauth_timestamp", std::to_string(clock_()));
    oauth.emplace_back("oauth_nonce", nonce_());
    if (includeVersion_)
        oauth.emplace_back("oauth_version", "1.0");
    for (const auto& p : extraOAuthParams)
        oauth.push_back(p);

    // The request's parameters are signed but not returned, so the caller has to send them itself.
    // Those already in the URL's query must not be passed again, or they would be signed twice.
    // The signature is appended to oauth only afterwards, as it cannot cover itself.
    Params all = oauth;
    all.insert(all.end(), requestParams.begin(), requestParams.end());
    std::string base = signatureBaseString(method, url, all);
    oauth.emplace_back("oauth_signature", hmacSha1Signature(base, consumer_.secret, token_ ? token_->secret : ""));
    return oauth;
}

std::string Signer::authorizationHeader(const std::string& method, const std::string& url,
                                        const Params& requestParams, const Params& extraOAuthParams) const
{
    std::string header = "OAuth ";
    bool first = true;
    for (const auto& [k, v] : sign(method, url, requestParams, extraOAuthParams)) {
        if (!first)
            header += ", ";
        first = false;
        // Encoding keeps quotes and commas out of the values; the base64 signature's '+', '/' and
        // '=' become "%2B", "%2F" and "%3D".
        header += percentEncode(k) + "=\"" + percentEncode(v) + "\"";
    }
    return header;
}

std::optional<Token> parseTokenResponse(const std::string& body)
{
    Token token;
    bool haveKey = false, haveSecret = false;
    for (const auto& [k, v] : parseQuery(body)) {
        if (k == "oauth_token") {
            token.key = v;
            haveKey = !v.empty();
        } else if (k == "oauth_token_secret") {
            token.secret = v;
            // An empty secret is accepted as long as the field is present, whereas an empty
            // oauth_token makes the whole answer nullopt. When a field repeats, the last one
            // counts.
            haveSecret = true;
        } else if (k == "oauth_session_handle") {
            token.sessionHandle = v;
        }
    }
    if (!haveKey || !haveSecret)
        return std::nullopt;
    return token;
}

}  // namespace services::oauth
