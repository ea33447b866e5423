#pragma once
// HTTP requests for the app's web services, on libcurl.
//
// Call order: build an HttpRequest, hand it to send() (asynchronous; the completion and the
// progress callback run on the main queue) or to sendSync() (blocking; never on the main
// thread). Each client owns one network thread that runs every asynchronous transfer with
// curl's multi interface, and one in-memory cookie jar shared by its transfers.
//
// Policy, enforced here and not by the callers:
// - https only, with peer and host verification; plain http only to a loopback host and only
//   when the client was made with allowLoopbackHttp (tests);
// - every request is bounded: a connect time-out, a total time-out and a low-speed abort, so
//   a hung server ends in an error instead of blocking whoever waits for the answer;
// - the response body is capped (maxResponseBytes); a larger body fails the request;
// - redirects are not followed unless the request asks for it (never for signed requests:
//   the signature covers one URL), and then only to https;
// - log lines name the method, the scheme, host and path and the outcome: never the query,
//   a header or a body, which may hold tokens.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace services {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body: a text field, or a file when fileName is set.
struct HttpFormPart {
    std::string name;
    std::string value;        // the field's text, or the file's bytes
    std::string fileName{};   // empty for a text field
    std::string contentType{};  // files only; empty lets curl pick from the name
};

struct HttpRequest {
    std::string method = "GET";
    std::string url{};
    HttpHeaders headers{};
    // A raw body (with its Content-Type among the headers), or multipart parts in order.
    std::string body{};
    std::vector<HttpFormPart> form{};

    bool followRedirects = false;
    double connectTimeout = 15;     // seconds
    double totalTimeout = 120;      // seconds, the whole exchange
    long lowSpeedBytesPerSecond = 16;
    long lowSpeedSeconds = 30;      // abort when slower than the above for this long
    size_t maxResponseBytes = 1 << 20;

    // Bytes sent so far and in all, while the body goes out (main queue).
    std::function<void(uint64_t sent, uint64_t total)> uploadProgress{};
};

enum class HttpError {
    None,
    InvalidURL,       // not a URL, or a scheme or host the policy refuses
    Timeout,          // connect, total or low-speed limit reached
    TooLarge,         // the body passed maxResponseBytes
    Network,          // could not connect, TLS failure, connection lost
    Cancelled,
};

struct HttpResponse {
    HttpError error = HttpError::None;
    std::string errorText;   // a short description of the error, for logs and dialogs
    long status = 0;         // the HTTP status; 0 when no response arrived
    HttpHeaders headers;     // names as sent by the server
    std::string body;

    bool completed() const { return error == HttpError::None; }
    // The first header of that name (case-insensitive), or "".
    std::string header(const std::string& name) const;
};

using HttpCompletion = std::function<void(HttpResponse)>;
using HttpTaskId = uint64_t;

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Starts the request; the completion runs on the main queue exactly once (also on
    // a refused URL and on cancel()).
    virtual HttpTaskId send(HttpRequest request, HttpCompletion completion) = 0;
    // Runs the request on the calling thread and returns its response.
    virtual HttpResponse sendSync(HttpRequest request) = 0;
    virtual void cancel(HttpTaskId task) = 0;

    // The cookie jar: how many cookies it holds for a host, and deleting them.
    virtual size_t cookieCount(const std::string& host) = 0;
    virtual void deleteCookies(const std::string& host) = 0;
};
using HttpClientRef = std::shared_ptr<HttpClient>;

struct HttpClientOptions {
    bool allowLoopbackHttp = false;  // tests: http:// to 127.0.0.1, ::1 or localhost
};

HttpClientRef makeHttpClient(HttpClientOptions options = {});
// The same trusting the certificate authorities of this file in place of the system's (a
// company's own, a test's); verification stays on.
HttpClientRef makeHttpClient(HttpClientOptions options, std::string certificateAuthorities);

// The host of a URL ("" when it has none), lower case, without port.
std::string urlHost(const std::string& url);
// Scheme, host and path of a URL, without the query: what a log line may show.
std::string urlForLog(const std::string& url);
// application/x-www-form-urlencoded pieces (RFC 3986 unreserved kept, everything else %XX).
std::string formURLEncode(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace services
