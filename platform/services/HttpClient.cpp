/*
 * Sends HTTP requests through libcurl, either on one network thread or blocking in the caller.
 * send builds a Transfer, prepare checks its URL and sets up its curl handle, and networkLoop
 * drives it until finishResponse turns curl's result into an HttpResponse and complete posts that
 * to the main queue. sendSync puts the same prepare and finishResponse around a blocking perform.
 * mutex_ guards the new transfers, the cancelled ids and the stop flag; running transfers belong
 * to the network thread alone. Cookies live in one curl share, locked through shareMutex_.
 */
#include "platform/services/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"

namespace services {

namespace {

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// curl's global setup has to come before the first handle. call_once lets clients be built on
// several threads: one runs the setup and the others wait for it.
void globalInit()
{
    static std::once_flag flag;
    std::call_once(flag, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlParts {
    std::string scheme, host, path, port;
    bool valid = false;
};

// Splits a URL with curl's own parser, so the policy check in prepare reads it as the transfer
// will. Scheme and host come back in lower case for plain comparisons; query, fragment and user
// info are not collected.
UrlParts parseUrl(const std::string& url)
{
    UrlParts parts;
    CURLU* u = curl_url();
    if (!u)
        return parts;
    // Without flags curl does not guess a missing scheme, so such a URL stays invalid.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* path = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
            && curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            parts.scheme = lower(scheme);
            parts.host = lower(host);
            if (curl_url_get(u, CURLUPART_PATH, &path, 0) == CURLUE_OK)
                parts.path = path;
            char* port = nullptr;
            // Reported only when the URL names a port; otherwise parts.port stays empty.
            if (curl_url_get(u, CURLUPART_PORT, &port, 0) == CURLUE_OK)
                parts.port = port;
            curl_free(port);
            parts.valid = !parts.host.empty();
        }
        // curl allocated these strings and they have to be freed through curl. Parts that were not
        // found are still null, which curl_free accepts.
        curl_free(scheme);
        curl_free(host);
        curl_free(path);
    }
    curl_url_cleanup(u);
    return parts;
}

// Compares whole strings, so the host must already be in lower case. curl reports an IPv6 host
// with its brackets, hence the bracketed form.
bool isLoopbackHost(const std::string& host)
{
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

// The jar's lines are Netscape cookie lines: domain, tailmatch, path, secure, expiry, name,
// value, tab-separated; the domain may carry "#HttpOnly_" and a leading dot.
bool cookieLineMatchesHost(const std::string& line, const std::string& host)
{
    std::string domain = line.substr(0, line.find('\t'));
    const std::string httpOnly = "#HttpOnly_";
    if (domain.rfind(httpOnly, 0) == 0)
        domain = domain.substr(httpOnly.size());
    if (!domain.empty() && domain[0] == '.')
        domain = domain.substr(1);
    domain = lower(domain);
    if (domain == host)
        return true;
    // A parent domain matches at a label border only. Domain "a.test" has 6 characters: host
    // "b.a.test" has 8 and a dot at index 8 - 6 - 1 = 1, so it matches; "ba.test" has "b" at index
    // 0 and does not.
    return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0
        && host[host.size() - domain.size() - 1] == '.';
}

// One request with all that curl needs for it. curl keeps raw pointers to this object, its error
// buffer and its lists, so it has to stay at one address until the transfer ends; it is handed on
// by unique_ptr, which moves the pointer and not the object.
struct Transfer {
    HttpTaskId id = 0;
    HttpRequest request;
    HttpCompletion completion;
    HttpResponse response;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool overCap = false;
    // Starts at a value no real count reaches, so the first upload report gets through.
    uint64_t lastProgress = UINT64_MAX;

    ~Transfer()
    {
        // The easy handle goes first because it still refers to the header list and the form.
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
        if (mime)
            curl_mime_free(mime);
    }
};

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // Counts what has arrived, which also covers a body whose length the server did not announce.
    // A body exactly at the cap passes.
    if (t->response.body.size() + n > t->request.maxResponseBytes) {
        t->overCap = true;
        return 0;  // makes curl stop with a write error
    }
    t->response.body.append(data, n);
    return n;
}

// curl calls this once per complete header line, including status lines and the blank line at the
// end.
size_t writeHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        t->response.headers.clear();  // a new response (after 100 Continue or a redirect)
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        // A value of blanks only finds no position, and erasing up to npos then leaves it empty.
        value.erase(0, value.find_first_not_of(" \t"));
        t->response.headers.emplace_back(line.substr(0, colon), value);
    }
    // A count other than n makes curl abort, so the 201st header ends the transfer; finishResponse
    // reports it as a network error.
    if (t->response.headers.size() > 200)
        return 0;
    return n;
}

int transferInfo(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
{
    auto* t = static_cast<Transfer*>(user);
    // curl calls this often, also when nothing moved; repeated counts are dropped so they do not
    // flood the main queue.
    if (!t->request.uploadProgress || ulnow <= 0 || uint64_t(ulnow) == t->lastProgress)
        return 0;
    t->lastProgress = uint64_t(ulnow);
    // The closure gets its own copy of the callback, as the Transfer may be gone when the main
    // queue runs it.
    auto progress = t->request.uploadProgress;
    uint64_t sent = uint64_t(ulnow), total = uint64_t(ultotal);
    core::mainQueue()->async([progress, sent, total] { progress(sent, total); });
    return 0;
}

void finishResponse(Transfer& t, CURLcode code)
{
    HttpResponse& r = t.response;
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        r.status = status;
        r.error = HttpError::None;
    } else {
        // Has to come first: the stop made by writeBody reaches curl as an ordinary write error
        // and would otherwise be reported as a network failure.
        if (t.overCap || code == CURLE_FILESIZE_EXCEEDED) {
            r.error = HttpError::TooLarge;
            r.errorText = "response body too large";
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            r.error = HttpError::Timeout;
            r.errorText = "timed out";
        } else if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT) {
            r.error = HttpError::InvalidURL;
            r.errorText = curl_easy_strerror(code);
        } else {
            r.error = HttpError::Network;
            r.errorText = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(code);
        }
        long status = 0;
        // A failed transfer may still have a status, for example 200 when the body timed out after
        // the headers. The status is kept, while the partial body is dropped.
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        r.status = status;
        r.body.clear();
    }
    std::string where = urlForLog(t.request.url);
    if (r.completed())
        core::logTagged("HTTP", "%s %s -> %ld (%zu bytes)", t.request.method.c_str(), where.c_str(), r.status,
                        r.body.size());
    else
        core::logTagged("HTTP", "%s %s failed: %s", t.request.method.c_str(), where.c_str(), r.errorText.c_str());
}

class CurlHttpClient : public HttpClient {
public:
    explicit CurlHttpClient(HttpClientOptions options, std::string certificateAuthorities = {})
        : options_(options), certificateAuthorities_(std::move(certificateAuthorities))
    {
        globalInit();
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlHttpClient::lockShare);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlHttpClient::unlockShare);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        // Only cookies are shared between handles. The lock callbacks are needed because sendSync
        // and the cookie methods use the jar outside the network thread.
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        multi_ = curl_multi_init();
        // Started last, since the loop uses multi_ at once.
        thread_ = std::thread([this] { networkLoop(); });
    }

    ~CurlHttpClient() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        // The loop cancels its transfers before it returns, so after the join no running transfer
        // is left on multi_ or share_ and both can be cleaned up.
        thread_.join();
        curl_multi_cleanup(multi_);
        curl_share_cleanup(share_);
    }

    HttpTaskId send(HttpRequest request, HttpCompletion completion) override
    {
        auto t = std::make_unique<Transfer>();
        t->id = nextId_++;
        t->request = std::move(request);
        t->completion = std::move(completion);
        HttpTaskId id = t->id;
        // A refused request still gets an id, and its completion arrives through the main queue
        // like any other, not from inside this call.
        if (!prepare(*t)) {
            complete(std::move(t));
            return id;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            incoming_.push_back(std::move(t));
        }
        curl_multi_wakeup(multi_);
        return id;
    }

    // Blocks the caller and skips the network thread. The Transfer keeps id 0 while send counts
    // from 1, so cancel does not reach it.
    HttpResponse sendSync(HttpRequest request) override
    {
        Transfer t;
        t.request = std::move(request);
        if (!prepare(t))
            return t.response;
        CURLcode code = curl_easy_perform(t.easy);
        finishResponse(t, code);
        return t.response;
    }

    // Only notes the id; the network thread acts on it and the completion then gets
    // HttpError::Cancelled. An id that already finished matches nothing and is dropped with that
    // round's set.
    void cancel(HttpTaskId task) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cancelled_.insert(task);
        }
        curl_multi_wakeup(multi_);
    }

    size_t cookieCount(const std::string& host) override
    {
        size_t n = 0;
        for (const auto& line : cookieLines())
            if (cookieLineMatchesHost(line, lower(host)))
                ++n;
        return n;
    }

    void deleteCookies(const std::string& host) override
    {
        std::vector<std::string> keep;
        // Lists the jar before clearing it, because curl has no call to delete by host: the lines
        // of other hosts are set aside, the jar is emptied, and they are put back one by one.
        for (const auto& line : cookieLines())
            if (!cookieLineMatchesHost(line, lower(host)))
                keep.push_back(line);
        CURL* easy = jarHandle();
        curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
        for (const auto& line : keep)
            curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
        curl_easy_cleanup(easy);
    }

private:
    // One mutex serves readers and writers alike; the kind of data and of access is ignored.
    static void lockShare(CURL*, curl_lock_data, curl_lock_access, void* user)
    {
        static_cast<CurlHttpClient*>(user)->shareMutex_.lock();
    }
    static void unlockShare(CURL*, curl_lock_data, void* user)
    {
        static_cast<CurlHttpClient*>(user)->shareMutex_.unlock();
    }

    // A handle that never transfers anything, used only to reach the shared jar. The caller cleans
    // it up.
    CURL* jarHandle()
    {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_SHARE, share_);
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        return easy;
    }

    std::vector<std::string> cookieLines()
    {
        std::vector<std::string> lines;
        CURL* easy = jarHandle();
        curl_slist* list = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) == CURLE_OK)
            for (curl_slist* p = list; p; p = p->next)
                lines.emplace_back(p->data);
        // The list is a copy that curl made for the caller, so it is freed here after its lines
        // were copied.
        curl_slist_free_all(list);
        curl_easy_cleanup(easy);
        return lines;
    }

    // Checks the policy and builds the easy handle; false (with the response's error set)
    // when the request may not go out.
    bool prepare(Transfer& t)
    {
        const HttpRequest& rq = t.request;
        UrlParts parts = parseUrl(rq.url);
        bool plain = parts.scheme == "http";
        // https goes out to any host; http passes only with allowLoopbackHttp set and a loopback
        // host. The check comes before any curl handle is made, so a refused request has nothing
        // to undo.
        if (!parts.valid || (parts.scheme != "https" && !plain)
            || (plain && !(options_.allowLoopbackHttp && isLoopbackHost(parts.host)))) {
            t.response.error = HttpError::InvalidURL;
            t.response.errorText = "refused URL (https only)";
            core::logTagged("HTTP", "%s %s refused: https only", rq.method.c_str(), urlForLog(rq.url).c_str());
            return false;
        }
        CURL* e = t.easy = curl_easy_init();
        if (!e) {
            t.response.error = HttpError::Network;
            t.response.errorText = "no transfer handle";
            return false;
        }
        curl_easy_setopt(e, CURLOPT_URL, rq.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, plain ? "http" : "https");
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!certificateAuthorities_.empty())
            curl_easy_setopt(e, CURLOPT_CAINFO, certificateAuthorities_.c_str());
        // Keeps curl from using signals for its timeouts, which does not work in a program with
        // several threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // The request's timeouts are in seconds and curl takes milliseconds: 2 becomes 2000.
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(rq.connectTimeout * 1000));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(rq.totalTimeout * 1000));
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, rq.lowSpeedBytesPerSecond);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, rq.lowSpeedSeconds);
        // Lets curl give up as soon as the announced length is over the cap; writeBody enforces
        // the same cap on the bytes themselves.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(rq.maxResponseBytes));
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, rq.followRedirects ? 1L : 0L);
        if (rq.followRedirects) {
            curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
            // A redirect has to keep the scheme. An https request sent on to http ends as an
            // unsupported protocol, which finishResponse maps to InvalidURL.
            curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, plain ? "http" : "https");
        }
        curl_easy_setopt(e, CURLOPT_SHARE, share_);
        curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &writeBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &writeHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_USERAGENT, "Ostrel");
        if (rq.uploadProgress) {
            curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &transferInfo);
            curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
        }
        // curl_slist_append copies the text, so the temporary string may go, but the list itself
        // must last as long as the transfer; ~Transfer frees it.
        for (const auto& [name, value] : rq.headers)
            t.headerList = curl_slist_append(t.headerList, (name + ": " + value).c_str());
        // No "Expect: 100-continue" round trip before bodies.
        t.headerList = curl_slist_append(t.headerList, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);

        // A non-empty form wins over the body, which is then not sent. A part without a file name
        // is a plain field and its content type is ignored.
        if (!rq.form.empty()) {
            t.mime = curl_mime_init(e);
            for (const auto& part : rq.form) {
                curl_mimepart* p = curl_mime_addpart(t.mime);
                curl_mime_name(p, part.name.c_str());
                curl_mime_data(p, part.value.data(), part.value.size());
                if (!part.fileName.empty()) {
                    curl_mime_filename(p, part.fileName.c_str());
                    if (!part.contentType.empty())
                        curl_mime_type(p, part.contentType.c_str());
                }
            }
            curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
        } else if (rq.method == "POST" || rq.method == "PUT" || !rq.body.empty()) {
            // The size has to be set before COPYPOSTFIELDS: curl would otherwise measure the body
            // as a C string and cut it at the first NUL byte.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(rq.body.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, rq.body.c_str());
        }
        // CUSTOMREQUEST changes only the word sent. A PUT is thus set up as a POST with its body
        // above and then renamed, and a DELETE without a body is a GET renamed.
        if (rq.method != "GET" && rq.method != "POST")
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, rq.method.c_str());
        else if (rq.method == "GET" && (rq.body.empty() && rq.form.empty()))
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        return true;
    }

    // Ends a transfer on whichever thread holds it. The curl handles are freed here, before the
    // completion is queued, so nothing on the main queue depends on the client still existing.
    static void complete(std::unique_ptr<Transfer> t)
    {
        auto completion = std::move(t->completion);
        // A shared pointer keeps the closure copyable without copying the body along with it.
        auto response = std::make_shared<HttpResponse>(std::move(t->response));
        t.reset();
        if (completion)
            core::mainQueue()->async([completion, response] { completion(std::move(*response)); });
    }

    // Each round takes over the new transfers and cancelled ids under the lock, then works without
    // it, so send and cancel do not wait for network work.
    void networkLoop()
    {
        // Keyed by the easy handle, since that is how curl names a finished transfer.
        std::map<CURL*, std::unique_ptr<Transfer>> running;
        for (;;) {
            std::deque<std::unique_ptr<Transfer>> added;
            std::set<HttpTaskId> cancelled;
            bool stopping;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                added.swap(incoming_);
                cancelled.swap(cancelled_);
                stopping = stopping_;
            }
            for (auto& t : added) {
                // Catches a transfer cancelled before it started; it never reaches the multi
                // handle.
                if (cancelled.count(t->id) || stopping) {
                    cancelWith(std::move(t));
                    continue;
                }
                curl_multi_add_handle(multi_, t->easy);
                running[t->easy] = std::move(t);
            }
            for (auto it = running.begin(); it != running.end();) {
                if (stopping || cancelled.count(it->second->id)) {
                    // A handle must leave the multi handle before it is cleaned up, which happens
                    // inside cancelWith.
                    curl_multi_remove_handle(multi_, it->first);
                    cancelWith(std::move(it->second));
                    it = running.erase(it);
                } else {
                    ++it;
                }
            }
            if (stopping)
                return;
            int stillRunning = 0;
            curl_multi_perform(multi_, &stillRunning);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg != CURLMSG_DONE)
                    continue;
                auto it = running.find(msg->easy_handle);
                if (it == running.end())
                    continue;
                // Read before the handle is removed, because removing it invalidates msg.
                CURLcode code = msg->data.result;
                curl_multi_remove_handle(multi_, it->first);
                std::unique_ptr<Transfer> t = std::move(it->second);
                running.erase(it);
                finishResponse(*t, code);
                complete(std::move(t));
            }
            // Sleeps until a socket is ready, a wakeup comes or a second has passed. A wakeup sent
            // while the loop is busy makes the next poll return at once, so a request queued
            // meanwhile does not wait.
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    static void cancelWith(std::unique_ptr<Transfer> t)
    {
        // Replaces anything received so far, so a cancelled task reports no partial headers or
        // body.
        t->response = HttpResponse{};
        t->response.error = HttpError::Cancelled;
        t->response.errorText = "cancelled";
        complete(std::move(t));
    }

    HttpClientOptions options_;
    std::string certificateAuthorities_;
    CURLSH* share_ = nullptr;
    CURLM* multi_ = nullptr;
    std::mutex shareMutex_;
    std::mutex mutex_;
    std::deque<std::unique_ptr<Transfer>> incoming_;
    std::set<HttpTaskId> cancelled_;
    bool stopping_ = false;
    std::atomic<HttpTaskId> nextId_{1};
    // Declared last, so the other members are initialised before it and outlive it.
    std::thread thread_;
};

}  // namespace

// Ignores case in the name. Of repeated headers the first one wins, and a missing header gives the
// same empty string as an empty value.
std::string HttpResponse::header(const std::string& name) const
{
    std::string want = lower(name);
    for (const auto& [n, v] : headers)
        if (lower(n) == want)
            return v;
    return "";
}

HttpClientRef makeHttpClient(HttpClientOptions options)
{
    return std::make_shared<CurlHttpClient>(options);
}

// The string goes to curl as the path of a CA file; when it is empty, curl keeps its default
// authorities.
HttpClientRef makeHttpClient(HttpClientOptions options, std::string certificateAuthorities)
{
    return std::make_shared<CurlHttpClient>(options, std::move(certificateAuthorities));
}

// Lower case and without the port; empty when the URL cannot be parsed.
std::string urlHost(const std::string& url)
{
    return parseUrl(url).host;
}

// Rebuilt from the parsed parts, so a query, fragment or user info does not appear in the log.
std::string urlForLog(const std::string& url)
{
    UrlParts parts = parseUrl(url);
    if (!parts.valid)
        return "<invalid URL>";
    return parts.scheme + "://" + parts.host + (parts.port.empty() ? "" : ":" + parts.port) + parts.path;
}

// Percent-encodes each byte outside letters, digits and "-._~". A space, byte 0x20, becomes "%20"
// and not "+"; the pair "a b", "c&d" gives "a%20b=c%26d".
std::string formURLEncode(const std::vector<std::pair<std::string, std::string>>& fields)
{
    auto encode = [](const std::string& s) {
        static const char* hex = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : s) {
            if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
                out += char(c);
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    };
    std::string out;
    for (const auto& [k, v] : fields) {
        // Each field adds at least its "=", so out is empty only before the first one, even when
        // that field's name and value are empty.
        if (!out.empty())
            out += '&';
        out += encode(k) + "=" + encode(v);
    }
    return out;
}

}  // namespace services
