/*
 * Uploads a picture to Flickr with the access token that the inherited OAuth sign-in obtained, and
 * fills in the table that adapts that sign-in to Flickr. A post keeps its completion, encodes the
 * picture as JPEG and sends a signed multipart request. The response is then judged twice, by HTTP
 * status and by the XML body. Failures and success both end in warnOfPostCompletionWithError,
 * which empties the single completion slot, so posts are meant to run one after another.
 */
#include "sharing/BriskoSharingFlickr.h"

#include <expat.h>

#include "platform/core/Log.h"

const OAuthServiceTable& BriskoSharingFlickr::serviceTable()
{
    // Built on the first call and kept for the process. The "Setting" entries are keys that the
    // base constructor looks up in the context, not the values themselves.
    static const OAuthServiceTable table{
        .name = "Flickr",
        .sendsCallbackInRequest = true,
        .pagePermsWrite = true,
        .verifierInHeader = true,
        .userInfoKey = "kSHKFlickrUserInfo",
        .requestPath = "/services/oauth/request_token",
        .authorizePath = "/services/oauth/authorize",
        .accessPath = "/services/oauth/access_token",
        .webURLSetting = kSharingFlickrWebURL,
        .consumerKeySetting = kSharingFlickrConsumerKey,
        .consumerSecretSetting = kSharingFlickrConsumerSecret,
        .callbackSetting = kSharingFlickrCallbackURL,
    };
    return table;
}

BriskoSharingFlickr::BriskoSharingFlickr(SharingContextRef context)
    : BriskoSharingOAuth(serviceTable(), std::move(context))
{
}

namespace {

// Flickr answers failures with status 200 and <rsp stat="fail">: the root element's "stat".
std::string rspStat(const std::string& body)
{
    struct State {
        std::string stat;
        bool seenRoot = false;
    } state;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &state);
    // Expat takes a plain C function pointer, so the lambda captures nothing and gets its state
    // through the user pointer.
    XML_SetStartElementHandler(parser, [](void* user, const XML_Char* name, const XML_Char** attrs) {
        auto* s = static_cast<State*>(user);
        // Only the root element counts; a "stat" attribute on a nested element is ignored.
        if (s->seenRoot)
            return;
        s->seenRoot = true;
        if (std::string(name) != "rsp")
            return;
        // attrs alternates names and values and ends with a null: stat="fail" arrives as {"stat",
        // "fail", null}, hence the step of 2.
        for (int i = 0; attrs[i]; i += 2)
            if (std::string(attrs[i]) == "stat")
                s->stat = attrs[i + 1];
    });
    XML_Parse(parser, body.data(), int(body.size()), 1);
    XML_ParserFree(parser);
    return state.stat;
}

}  // namespace

void BriskoSharingFlickr::postImage_title_description_tags_public_friend_family_completion(
    const gfx::ImageRef& image, const std::optional<std::string>& title, const std::string& description,
    const std::string& tags, bool isPublic, bool isFriend, bool isFamily, Completion completion)
{
    // Stored before the first check, because the early exit below already reports through it,
    // before this method returns.
    postCompletion_ = std::move(completion);
    services::oauth::Params params;
    // The title is sent even when empty, while an empty description or tag list is left out.
    params.emplace_back("title", title.value_or(""));
    if (!description.empty())
        params.emplace_back("description", description);
    if (!tags.empty())
        params.emplace_back("tags", tags);
    params.emplace_back("is_public", isPublic ? "1" : "0");
    params.emplace_back("is_friend", isFriend ? "1" : "0");
    params.emplace_back("is_family", isFamily ? "1" : "0");
    // A null picture and a failed encoding both give an empty vector, so one test covers them.
    std::vector<uint8_t> jpeg = image ? image->jpegData(0.5) : std::vector<uint8_t>{};
    if (jpeg.empty()) {
        warnOfPostCompletionWithError(uploadError());
        return;
    }
    std::string url = context_->setting(kSharingFlickrUploadURL) + "/services/upload/";
    auto rq = signedRequest("POST", url, params,
                            {{"photo", std::string(jpeg.begin(), jpeg.end()), "Image.jpg", "image/jpeg"}});
    rq.totalTimeout = 300;
    rq.maxResponseBytes = 64 * 1024;
    // The callbacks hold the sharer weakly: if it is gone when the response arrives, no completion
    // is called.
    std::weak_ptr<BriskoSharingFlickr> weak = std::static_pointer_cast<BriskoSharingFlickr>(shared_from_this());
    rq.uploadProgress = [weak](uint64_t sent, uint64_t total) {
        if (auto s = weak.lock(); s && s->onUploadProgress)
            s->onUploadProgress(sent, total);
    };
    context_->http->send(std::move(rq), [weak](services::HttpResponse r) {
        if (auto s = weak.lock())
            s->postTicket_didFinishWithData(r);
    });
}

void BriskoSharingFlickr::postTicket_didFinishWithData(const services::HttpResponse& response)
{
    if (!response.completed()) {
        warnOfPostCompletionWithError(uploadError());
        return;
    }
    if (response.status >= 400) {
        // A 401 drops the stored token, so the next isAuthentNeeded() asks for a sign-in; a 403 or
        // 500 keeps it.
        if (response.status == 401)
            logout();
        warnOfPostCompletionWithError(uploadError());
        return;
    }
    if (rspStat(response.body) == "fail") {
        core::logTagged("SHARING", "Flickr refused the upload (stat=\"fail\")");
        warnOfPostCompletionWithError(uploadError());
        return;
    }
    warnOfPostCompletionWithError(std::nullopt);
}

void BriskoSharingFlickr::warnOfPostCompletionWithError(SharingErrorOpt error)
{
    // The slot is emptied before the call, so a completion that starts another post does not have
    // its new completion wiped.
    auto completion = std::move(postCompletion_);
    postCompletion_ = nullptr;
    if (completion)
        completion(std::move(error));
}
