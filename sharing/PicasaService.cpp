/*
 * Talks to the Picasa web service over the context's HTTP client. Feed fetches and uploads both
 * pass through withToken first, which signs in once and keeps the token for later requests;
 * authorized then puts it on each of them. A feed is walked page by page, with nextLink finding
 * the following page, while an upload is a metadata POST followed by a PUT of the bytes.
 * Completions get an empty optional on success and a short text on failure. Credentials must be
 * set before the first request.
 */
#include "sharing/PicasaService.h"

#include <expat.h>

#include <cctype>

#include "platform/services/HttpClient.h"

namespace {

// Makes text fit for element content and double-quoted attributes. Each input character is handled
// once, so "a&b" becomes "a&amp;b" and the added ampersand is not escaped again.
std::string xmlEscape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Gives the part of a URL that is compared to decide whether two links share a host. A port is
// kept, so the same host with and without a written port counts as different.
std::string schemeAndHost(const std::string& url)
{
    auto s = url.find("://");
    if (s == std::string::npos)
        return "";
    // The search starts behind the three characters of "://", whose slashes would otherwise end
    // the host. When nothing follows the host, the whole text is taken.
    auto end = url.find_first_of("/?#", s + 3);
    std::string out = url.substr(0, end);
    // Scheme and host ignore case, so both sides are lowered before comparing. The cast is needed
    // because tolower is undefined for negative char values.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// A changed login or password drops the token, which belongs to the old account; setting the same
// pair again keeps it. The comparison has to come before the assignments.
void GDataPicasaService::setUserCredentials(const std::string& login, const std::string& pass)
{
    if (login != login_ || pass != pass_)
        token_.clear();
    login_ = login;
    pass_ = pass;
}

// Reads token_ as it stands, so call it only once withToken has reported success.
services::HttpRequest GDataPicasaService::authorized(std::string method, std::string url) const
{
    services::HttpRequest rq{.method = std::move(method), .url = std::move(url)};
    rq.headers = {{"Authorization", "GoogleLogin auth=" + token_}, {"GData-Version", "2"}};
    return rq;
}

// Calls back with an empty optional once token_ is filled. With a token at hand this happens
// before the method returns, otherwise when the sign-in answers.
void GDataPicasaService::withToken(std::function<void(std::optional<std::string>)> then)
{
    if (!token_.empty()) {
        then(std::nullopt);
        return;
    }
    services::HttpRequest rq{.method = "POST", .url = context_->setting(kSharingPicasaLoginURL) + "/accounts/ClientLogin"};
    rq.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    rq.body = services::formURLEncode({{"accountType", "HOSTED_OR_GOOGLE"},
                                       {"Email", login_},
                                       {"Passwd", pass_},
                                       {"service", "lh2"},
                                       {"source", "Ostrel-Ostrel-1"}});
    rq.maxResponseBytes = 64 * 1024;
    std::weak_ptr<GDataPicasaService> weak = weak_from_this();
    context_->http->send(std::move(rq), [weak, then](services::HttpResponse r) {
        auto s = weak.lock();
        if (!s)
            return;
        if (!r.completed() || r.status != 200) {
            then(std::string("sign-in refused"));
            return;
        }
        // The key must start a line, so a longer key that merely ends in "Auth=" is not accepted.
        // For the lines "SID=a", "LSID=b" and "Auth=xyz" it is found at 13, right after a newline,
        // and the token is "xyz".
        size_t at = r.body.find("Auth=");
        if (at == std::string::npos || (at > 0 && r.body[at - 1] != '\n')) {
            then(std::string("no token"));
            return;
        }
        std::string token = r.body.substr(at + 5);
        token = token.substr(0, token.find_first_of("\r\n"));
        // An empty token_ means not signed in, so an empty value is reported as an error and not
        // stored.
        if (token.empty()) {
            then(std::string("no token"));
            return;
        }
        s->token_ = token;
        then(std::nullopt);
    });
}

std::string GDataPicasaService::nextLink(const std::string& atom)
{
    struct State {
        int depth = 0;
        std::string next;
    } state;
    // With namespaces on and a space as separator, expat reports an element as its namespace, a
    // space and its local name, which is the form compared below.
    XML_Parser parser = XML_ParserCreateNS("UTF-8", ' ');
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(
        parser,
        [](void* user, const XML_Char* name, const XML_Char** attrs) {
            auto* s = static_cast<State*>(user);
            // The feed element is depth 1, its links and entries are depth 2, and the links inside
            // an entry are depth 3.
            s->depth++;
            // Only the feed's own links (depth 2), not those of its entries.
            if (s->depth != 2 || std::string(name) != "http://www.w3.org/2005/Atom link")
                return;
            std::string rel, href;
            // Expat passes attributes as name and value in turn, ended by a null, hence the step
            // of two.
            for (int i = 0; attrs[i]; i += 2) {
                if (std::string(attrs[i]) == "rel")
                    rel = attrs[i + 1];
                else if (std::string(attrs[i]) == "href")
                    href = attrs[i + 1];
            }
            if (rel == "next" && s->next.empty())
                s->next = href;
        },
        [](void* user, const XML_Char*) { static_cast<State*>(user)->depth--; });
    bool ok = XML_Parse(parser, atom.data(), int(atom.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    // A document that does not parse gives "", even if a link was seen before the error.
    return ok ? state.next : "";
}

void GDataPicasaService::fetchFeedWithURL(const std::string& url, Completion completion)
{
    std::weak_ptr<GDataPicasaService> weak = weak_from_this();
    withToken([weak, url, completion](std::optional<std::string> error) {
        auto s = weak.lock();
        if (!s)
            return;
        if (error) {
            completion(error);
            return;
        }
        // The host of the first URL is fixed here and handed from page to page, so every later
        // link is measured against it.
        s->fetchPage(url, schemeAndHost(url), 0, completion);
    });
}

// Fetches one page and calls itself for the next. The completion runs once, at the end of the walk
// or at the first error.
void GDataPicasaService::fetchPage(const std::string& url, const std::string& host, int page, Completion completion)
{
    auto rq = authorized("GET", url);
    rq.maxResponseBytes = 4 << 20;
    std::weak_ptr<GDataPicasaService> weak = weak_from_this();
    context_->http->send(std::move(rq), [weak, host, page, completion](services::HttpResponse r) {
        auto s = weak.lock();
        if (!s)
            return;
        if (!r.completed() || r.status >= 300) {
            completion(std::string("feed refused"));
            return;
        }
        std::string next = nextLink(r.body);
        if (next.empty()) {
            completion(std::nullopt);
        } else if (schemeAndHost(next) != host || page + 1 >= 50) {
            // Following the link would send the token along, so another host ends the walk. Pages
            // count from 0: page 49 is the fiftieth, and a further link on it ends here because 49
            // + 1 reaches 50.
            completion(std::string("bad next-page link"));
        } else {
            s->fetchPage(next, host, page + 1, completion);
        }
    });
}

std::string GDataPicasaService::entryXML(const PicasaPhotoEntry& e)
{
    return "<entry xmlns=\"http://www.w3.org/2005/Atom\" xmlns:gphoto=\"http://schemas.google.com/photos/2007\">"
           "<title>" + xmlEscape(e.title) + "</title><summary>" + xmlEscape(e.summary) + "</summary>"
           "<gphoto:timestamp>" + std::to_string(e.timestampMillis) + "</gphoto:timestamp>"
           "<category scheme=\"http://schemas.google.com/g/2005#kind\" "
           "term=\"http://schemas.google.com/photos/2007#photo\"/></entry>";
}

// Runs three steps, each started by the answer to the one before: the token, the POST that opens
// the session, and the PUT of the picture. The first failure ends the chain with its text.
void GDataPicasaService::insertEntry_forFeedURL(const PicasaPhotoEntry& entry, const std::string& url,
                                                Progress progress, Completion completion)
{
    std::weak_ptr<GDataPicasaService> weak = weak_from_this();
    withToken([weak, entry, url, progress, completion](std::optional<std::string> error) {
        auto s = weak.lock();
        if (!s)
            return;
        if (error) {
            completion(error);
            return;
        }
        auto rq = s->authorized("POST", url);
        rq.headers.emplace_back("Content-Type", "application/atom+xml; charset=UTF-8");
        rq.headers.emplace_back("Slug", entry.slug);
        rq.headers.emplace_back("X-Upload-Content-Type", entry.mimeType);
        // Announces the size of the picture that will follow, not of the XML sent in this request.
        rq.headers.emplace_back("X-Upload-Content-Length", std::to_string(entry.photoData.size()));
        rq.body = entryXML(entry);
        rq.maxResponseBytes = 64 * 1024;
        std::string host = schemeAndHost(url);
        s->context_->http->send(std::move(rq), [weak, entry, host, progress, completion](services::HttpResponse r) {
            auto s = weak.lock();
            if (!s)
                return;
            std::string location = r.header("Location");
            // The PUT carries the token and the picture, so the session address must be present
            // and on the host of the feed URL.
            if (!r.completed() || r.status >= 300 || location.empty() || schemeAndHost(location) != host) {
                completion(std::string("upload session refused"));
                return;
            }
            auto put = s->authorized("PUT", location);
            put.headers.emplace_back("Content-Type", entry.mimeType);
            put.body.assign(entry.photoData.begin(), entry.photoData.end());
            // Only the PUT reports progress, so the counts cover the picture's bytes and not the
            // metadata.
            put.uploadProgress = progress;
            put.totalTimeout = 300;
            put.maxResponseBytes = 256 * 1024;
            // This callback holds the completion alone, so the result is still delivered if the
            // service has gone by then.
            s->context_->http->send(std::move(put), [completion](services::HttpResponse r) {
                if (!r.completed() || r.status >= 300)
                    completion(std::string("upload refused"));
                else
                    completion(std::nullopt);
            });
        });
    });
}
