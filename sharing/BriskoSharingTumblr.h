#pragma once
// The Tumblr sharer: the OAuth sign-in (no callback parameter: the provider uses the
// callback registered for the app; the verifier goes into the signed body), the user's blog
// list from the user-information call (kept under "kSHKTumblrUserInfo") and photo posts to
// one blog, signed over the four text fields, the picture attached after signing.
//
// Main thread only.

#include <vector>

#include "platform/core/Value.h"
#include "platform/gfx/Image.h"
#include "sharing/BriskoSharingOAuth.h"

class BriskoSharingTumblr : public BriskoSharingOAuth {
    OSTREL_CLASS(BriskoSharingTumblr, BriskoSharingOAuth)
public:
    explicit BriskoSharingTumblr(SharingContextRef context = SharingContext::current());
    static const OAuthServiceTable& serviceTable();

    // Signing out also forgets the blog chosen for posts ("BriskoSharingTumblrBlog"): the next
    // account may have other blogs.
    void logout() override;

    using Completion = std::function<void(SharingErrorOpt)>;
    using BlogsCompletion = std::function<void(std::optional<std::vector<std::string>>)>;

    // The blog host names from the stored user information, in order; hosts that are not
    // plain DNS names are left out.
    std::vector<std::string> blogs() const;
    void retrieveBlogs(BlogsCompletion completion);
    void retrieveBlogsTicket_didFinishWithData(const services::HttpResponse& response);

    void postImage_caption_blog_tags_state_completion(const gfx::ImageRef& image,
                                                      const std::optional<std::string>& caption,
                                                      const std::string& blog,
                                                      const std::optional<std::string>& tags, int64_t state,
                                                      Completion completion);
    void postTicket_didFinishWithData(const services::HttpResponse& response);
    void warnOfPostCompletionWithError(SharingErrorOpt error);

    // Nulls become empty strings, in nested dictionaries and (unlike the walk below) in
    // arrays and the dictionaries inside them.
    static void convertNSNullToEmptyStringsInDict(core::Value& dict);
    // Walks the dictionary and its nested dictionaries (not arrays); the block may stop it.
    using EnumerateBlock = std::function<void(core::Dictionary& dict, const std::string& key, core::Value& value, bool& stop)>;
    static void recursivelyEnumerateDictionary_usingBlock(core::Dictionary& dict, const EnumerateBlock& block);
    // A blog host is a DNS name: letters, digits, hyphens and dots, nothing else.
    static bool isValidBlogHost(const std::string& host);

    SharingError postError() const { return errorWithText("The upload to Tumblr failed\nPlease try again later."); }
    std::function<void(uint64_t, uint64_t)> onUploadProgress;

private:
    BlogsCompletion retrieveBlogsCompletion_;
    Completion postCompletion_;
};

inline constexpr const char* kSHKTumblrUserInfo = "kSHKTumblrUserInfo";
