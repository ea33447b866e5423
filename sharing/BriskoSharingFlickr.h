#pragma once
// The Flickr sharer: the OAuth sign-in (callback sent with the request token, page with
// "perms=write", verifier in the signed header) and photo uploads as multipart posts to the
// upload host, signed over the text fields.
//
// Main thread only.

#include "platform/gfx/Image.h"
#include "sharing/BriskoSharingOAuth.h"

class BriskoSharingFlickr : public BriskoSharingOAuth {
    OSTREL_CLASS(BriskoSharingFlickr, BriskoSharingOAuth)
public:
    explicit BriskoSharingFlickr(SharingContextRef context = SharingContext::current());
    static const OAuthServiceTable& serviceTable();

    using Completion = std::function<void(SharingErrorOpt)>;
    void postImage_title_description_tags_public_friend_family_completion(
        const gfx::ImageRef& image, const std::optional<std::string>& title, const std::string& description,
        const std::string& tags, bool isPublic, bool isFriend, bool isFamily, Completion completion);
    void postImage_title_description_tags_public_friend_family(const gfx::ImageRef& image,
                                                               const std::optional<std::string>& title,
                                                               const std::string& description, const std::string& tags,
                                                               bool isPublic, bool isFriend, bool isFamily)
    {
        postImage_title_description_tags_public_friend_family_completion(image, title, description, tags, isPublic,
                                                                         isFriend, isFamily, nullptr);
    }
    void postTicket_didFinishWithData(const services::HttpResponse& response);
    void warnOfPostCompletionWithError(SharingErrorOpt error);

    SharingError uploadError() const { return errorWithText("The upload to Flickr failed\nPlease try again later"); }
    // Upload progress of the running post (bytes sent, bytes in all), for the screens.
    std::function<void(uint64_t, uint64_t)> onUploadProgress;

private:
    Completion postCompletion_;
};
