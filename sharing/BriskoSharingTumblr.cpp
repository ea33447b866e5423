/*
 * Posts photos to Tumblr and keeps the user's blog list, on top of the OAuth base class that signs
 * the requests. retrieveBlogs fetches the user info, turns the JSON into core values without nulls
 * and stores it in the defaults; blogs() reads that stored copy and never touches the network.
 * postImage checks its input, uploads a JPEG and reports through postCompletion_. Each operation
 * has one completion slot, so run one fetch and one post at a time. A 401 answer to either logs
 * the user out.
 */
#include "sharing/BriskoSharingTumblr.h"

#include <nlohmann/json.hpp>

#include <cctype>

#include "platform/core/Log.h"

const OAuthServiceTable& BriskoSharingTumblr::serviceTable()
{
    // Built on the first call and kept for the life of the process, so the constructor can pass a
    // reference to it. Designated initialisers must stay in the order in which the struct declares
    // its fields.
    static const OAuthServiceTable table{
        .name = "Tumblr",
        .sendsCallbackInRequest = false,
        .pagePermsWrite = false,
        .verifierInHeader = false,
        .userInfoKey = kSHKTumblrUserInfo,
        .requestPath = "/oauth/request_token",
        .authorizePath = "/oauth/authorize",
        .accessPath = "/oauth/access_token",
        .webURLSetting = kSharingTumblrWebURL,
        .consumerKeySetting = kSharingTumblrConsumerKey,
        .consumerSecretSetting = kSharingTumblrConsumerSecret,
        .callbackSetting = kSharingTumblrCallbackURL,
    };
    return table;
}

BriskoSharingTumblr::BriskoSharingTumblr(SharingContextRef context)
    : BriskoSharingOAuth(serviceTable(), std::move(context))
{
}

namespace {

core::Value fromJSON(const nlohmann::json& j, int depth = 0)
{
    // Bounds the recursion on deeply nested input. The root is depth 0, so a value at depth 65
    // becomes null, and convertNSNullToEmptyStringsInDict later makes it an empty string.
    if (depth > 64)
        return core::Value();
    switch (j.type()) {
    case nlohmann::json::value_t::object: {
        core::Dictionary d;
        for (auto it = j.begin(); it != j.end(); ++it)
            d[it.key()] = fromJSON(it.value(), depth + 1);
        return core::Value(std::move(d));
    }
    case nlohmann::json::value_t::array: {
        core::Array a;
        for (const auto& e : j)
            a.push_back(fromJSON(e, depth + 1));
        return core::Value(std::move(a));
    }
    case nlohmann::json::value_t::string:
        return core::Value(j.get<std::string>());
    case nlohmann::json::value_t::boolean:
        return core::Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return core::Value(j.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned:
        return core::Value(int64_t(j.get<uint64_t>()));
    case nlohmann::json::value_t::number_float:
        return core::Value(j.get<double>());
    default:
        return core::Value();
    }
}

void nullsToEmptyStrings(core::Value& v)
{
    if (v.isNull()) {
        v = core::Value(std::string());
    } else if (v.isDictionary()) {
        // The container is copied, changed and assigned back, so nested changes reach v.
        core::Dictionary d = v.dictionaryValue();
        for (auto& [k, e] : d)
            nullsToEmptyStrings(e);
        v = core::Value(std::move(d));
    } else if (v.isArray()) {
        core::Array a = v.arrayValue();
        for (auto& e : a)
            nullsToEmptyStrings(e);
        v = core::Value(std::move(a));
    }
}

std::string hostOfURL(const std::string& url)
{
    auto scheme = url.find("://");
    if (scheme == std::string::npos)
        return "";
    std::string rest = url.substr(scheme + 3);
    std::string host = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = host.rfind('@'); at != std::string::npos)
        host = host.substr(at + 1);
    host = host.substr(0, host.find(':'));
    for (char& c : host)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return host;
}

}  // namespace

// Visits each dictionary entry depth first, without entering arrays. The block may change or erase
// entries, so the keys are copied beforehand and looked up again; keys it adds at the current
// level are not visited. Setting stop ends the whole walk, not just the current level.
void BriskoSharingTumblr::recursivelyEnumerateDictionary_usingBlock(core::Dictionary& dict, const EnumerateBlock& block)
{
    bool stop = false;
    std::function<void(core::Dictionary&)> walk = [&](core::Dictionary& d) {
        std::vector<std::string> keys;
        for (const auto& [k, v] : d)
            keys.push_back(k);
        for (const auto& key : keys) {
            auto it = d.find(key);
            if (it == d.end())
                continue;
            block(d, key, it->second, stop);
            if (stop)
                return;
            // Looked up again because the block may have erased the entry or replaced its value.
            it = d.find(key);
            if (it != d.end() && it->second.isDictionary()) {
                core::Dictionary inner = it->second.dictionaryValue();
                walk(inner);
                // The walk changed a copy, so it is written back before stop is checked; otherwise
                // edits made just before stopping would be lost.
                it->second = core::Value(std::move(inner));
                if (stop)
                    return;
            }
        }
    };
    walk(dict);
}

void BriskoSharingTumblr::convertNSNullToEmptyStringsInDict(core::Value& dict)
{
    nullsToEmptyStrings(dict);
}

// The host becomes part of the post URL's path, so only letters, digits, hyphens and single inner
// dots pass. At least one dot is required: name.example passes, while name, a..b and a/b.c do not.
bool BriskoSharingTumblr::isValidBlogHost(const std::string& host)
{
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.back() == '.' || host.front() == '-')
        return false;
    if (host.find("..") != std::string::npos || host.find('.') == std::string::npos)
        return false;
    for (unsigned char c : host)
        if (!(std::isalnum(c) || c == '-' || c == '.'))
            return false;
    return true;
}

std::vector<std::string> BriskoSharingTumblr::blogs() const
{
    std::vector<std::string> out;
    if (!context_->defaults)
        return out;
    core::Value info = context_->defaults->objectForKey(kSHKTumblrUserInfo);
    // Returns null for a missing key or a non-dictionary, so the nested lookups below fall through
    // to the array test without separate checks.
    auto field = [](const core::Value& v, const char* key) {
        if (!v.isDictionary())
            return core::Value();
        auto it = v.dictionaryValue().find(key);
        return it == v.dictionaryValue().end() ? core::Value() : it->second;
    };
    core::Value list = field(field(field(info, "response"), "user"), "blogs");
    if (!list.isArray())
        return out;
    for (const auto& blog : list.arrayValue()) {
        core::Value url = field(blog, "url");
        if (!url.isString())
            continue;
        std::string host = hostOfURL(url.stringValue());
        if (isValidBlogHost(host))
            out.push_back(host);
    }
    return out;
}

void BriskoSharingTumblr::retrieveBlogs(BlogsCompletion completion)
{
    retrieveBlogsCompletion_ = std::move(completion);
    auto rq = signedRequest("GET", context_->setting(kSharingTumblrAPIURL) + "/v2/user/info", {});
    rq.maxResponseBytes = 1 << 20;
    // The pending request does not keep the sharer alive.
    std::weak_ptr<BriskoSharingTumblr> weak = std::static_pointer_cast<BriskoSharingTumblr>(shared_from_this());
    context_->http->send(std::move(rq), [weak](services::HttpResponse r) {
        if (auto s = weak.lock())
            s->retrieveBlogsTicket_didFinishWithData(r);
    });
}

void BriskoSharingTumblr::retrieveBlogsTicket_didFinishWithData(const services::HttpResponse& response)
{
    // Emptied before the call, so the completion can start another fetch without its new callback
    // being erased.
    auto completion = std::move(retrieveBlogsCompletion_);
    retrieveBlogsCompletion_ = nullptr;
    if (!response.completed() || response.status > 399) {
        if (response.status == 401)
            logout();
        // Nullopt means the fetch failed; an empty list means it was answered but gave no usable
        // blogs.
        if (completion)
            completion(std::nullopt);
        return;
    }
    // With exceptions off, malformed text gives a discarded value, which is not an object. The
    // stored info is then removed and the completion receives an empty list.
    auto json = nlohmann::json::parse(response.body, nullptr, false);
    if (json.is_object()) {
        core::Value info = fromJSON(json);
        convertNSNullToEmptyStringsInDict(info);
        context_->defaults->setObject(kSHKTumblrUserInfo, info);
    } else {
        context_->defaults->removeObjectForKey(kSHKTumblrUserInfo);
    }
    context_->defaults->synchronize();
    if (completion)
        completion(blogs());
}

void BriskoSharingTumblr::postImage_caption_blog_tags_state_completion(const gfx::ImageRef& image,
                                                                       const std::optional<std::string>& caption,
                                                                       const std::string& blog,
                                                                       const std::optional<std::string>& tags,
                                                                       int64_t state, Completion completion)
{
    // Stored before the checks, so refusals take the same path as network errors. They reach the
    // caller before this method returns.
    postCompletion_ = std::move(completion);
    static const char* states[] = {"published", "draft", "queue", "private"};
    // The range test must precede states[state] below, which is indexed without a check.
    if (state < 0 || state > 3 || !isValidBlogHost(blog)) {
        core::logTagged("SHARING", "Tumblr post refused: %s", state < 0 || state > 3 ? "unknown state" : "bad blog host");
        warnOfPostCompletionWithError(postError());
        return;
    }
    std::vector<uint8_t> jpeg = image ? image->jpegData(0.7) : std::vector<uint8_t>{};
    // Covers both a null image and a failed encoding.
    if (jpeg.empty()) {
        warnOfPostCompletionWithError(postError());
        return;
    }
    services::oauth::Params params = {
        {"type", "photo"}, {"caption", caption.value_or("")}, {"tags", tags.value_or("")}, {"state", states[state]}};
    std::string url = context_->setting(kSharingTumblrAPIURL) + "/v2/blog/" + blog + "/post";
    auto rq = signedRequest("POST", url, params, {{"data", std::string(jpeg.begin(), jpeg.end()), "Image.jpg", "image/jpeg"}});
    rq.totalTimeout = 300;
    rq.maxResponseBytes = 256 * 1024;
    std::weak_ptr<BriskoSharingTumblr> weak = std::static_pointer_cast<BriskoSharingTumblr>(shared_from_this());
    rq.uploadProgress = [weak](uint64_t sent, uint64_t total) {
        if (auto s = weak.lock(); s && s->onUploadProgress)
            s->onUploadProgress(sent, total);
    };
    context_->http->send(std::move(rq), [weak](services::HttpResponse r) {
        if (auto s = weak.lock())
            s->postTicket_didFinishWithData(r);
    });
}

void BriskoSharingTumblr::postTicket_didFinishWithData(const services::HttpResponse& response)
{
    if (!response.completed()) {
        warnOfPostCompletionWithError(postError());
        return;
    }
    // Any completed answer below 400 counts as success; the body is not read.
    if (response.status >= 400) {
        // Logging out first means the completion already sees the logged-out state.
        if (response.status == 401)
            logout();
        warnOfPostCompletionWithError(postError());
        return;
    }
    warnOfPostCompletionWithError(std::nullopt);
}

void BriskoSharingTumblr::warnOfPostCompletionWithError(SharingErrorOpt error)
{
    // Taken out of the slot first, so it runs at most once and may start the next post itself.
    auto completion = std::move(postCompletion_);
    postCompletion_ = nullptr;
    if (completion)
        completion(std::move(error));
}

void BriskoSharingTumblr::logout()
{
    BriskoSharingOAuth::logout();
    if (context_->defaults) {
        // The remembered blog belongs to the account, so it must not survive into the next login.
        context_->defaults->removeObjectForKey("BriskoSharingTumblrBlog");
        context_->defaults->synchronize();
    }
}
