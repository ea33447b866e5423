/*
 * Declares one item type per service, all driven through the base class's execute. A static
 * factory fills the public fields, the item is enqueued, and execute reads the fields when its
 * turn comes, so a change made while the item waits still takes effect. An execute override must
 * lead to warnQueueItemCompletion on every path, or the items behind it never start.
 */
#pragma once
// The queue items of the four uploaders: each holds its sharer (not owned: the dispatcher
// owns the sharers), the picture and the service's parameters, and its execute calls the
// service operation, then its own completion, then tells the queue that it has ended.
//
// Main thread only.

#include "sharing/BriskoSharingDropbox.h"
#include "sharing/BriskoSharingFlickr.h"
#include "sharing/BriskoSharingPicasa.h"
#include "sharing/BriskoSharingQueue.h"
#include "sharing/BriskoSharingTumblr.h"

using SharingCompletion = std::function<void(SharingErrorOpt)>;

// A photo post to one Tumblr blog.
class BriskoSharingQueueItemTumblr : public BriskoSharingQueueItem {
    OSTREL_CLASS(BriskoSharingQueueItemTumblr, BriskoSharingQueueItem)
public:
    static std::shared_ptr<BriskoSharingQueueItemTumblr> itemWithTumblr_image_caption_blog_tags_state_completion(
        const std::shared_ptr<BriskoSharingTumblr>& tumblr, gfx::ImageRef image, std::optional<std::string> caption,
        std::string blog, std::optional<std::string> tags, int64_t state, SharingCompletion completion = nullptr);
    void execute() override;

    // Weak: an item whose sharer has gone by the time it runs fails instead of keeping the sharer
    // alive.
    std::weak_ptr<BriskoSharingTumblr> tumblr;
    gfx::ImageRef image;
    // An absent caption is sent as an empty string, and so are absent tags.
    std::optional<std::string> caption;
    // A bare host name such as name.example, not a URL; the sharer refuses anything that fails
    // isValidBlogHost.
    std::string blog;
    std::optional<std::string> tags;
    // An index from 0 to 3 into published, draft, queue and private; the default publishes at
    // once.
    int64_t state = 0;
    SharingCompletion postCompletion;
};

// Carries either a picture or raw bytes, depending on the factory used.
class BriskoSharingQueueItemDropbox : public BriskoSharingQueueItem {
    OSTREL_CLASS(BriskoSharingQueueItemDropbox, BriskoSharingQueueItem)
public:
    static std::shared_ptr<BriskoSharingQueueItemDropbox> itemWithDropbox_image_name_completion(
        const std::shared_ptr<BriskoSharingDropbox>& dropbox, gfx::ImageRef image, std::string name,
        SharingCompletion completion = nullptr);
    static std::shared_ptr<BriskoSharingQueueItemDropbox> itemWithDropbox_data_name_completion(
        const std::shared_ptr<BriskoSharingDropbox>& dropbox, std::vector<uint8_t> data, std::string name,
        SharingCompletion completion = nullptr);
    void execute() override;

    std::weak_ptr<BriskoSharingDropbox> dropbox;
    // When set, this is uploaded and data is ignored.
    gfx::ImageRef image;
    std::vector<uint8_t> data;
    std::string name;
    SharingCompletion uploadCompletion;
};

class BriskoSharingQueueItemFlickr : public BriskoSharingQueueItem {
    OSTREL_CLASS(BriskoSharingQueueItemFlickr, BriskoSharingQueueItem)
public:
    static std::shared_ptr<BriskoSharingQueueItemFlickr> itemWithFlickr_image_title_description_tags_public_friend_family_completion(
        const std::shared_ptr<BriskoSharingFlickr>& flickr, gfx::ImageRef image, std::optional<std::string> title,
        std::string descr, std::string tags, bool isPublic, bool isFriend, bool isFamily,
        SharingCompletion completion = nullptr);
    void execute() override;

    // All false unless the factory is told otherwise.
    bool isPublic = false, isFriend = false, isFamily = false;
    std::weak_ptr<BriskoSharingFlickr> flickr;
    gfx::ImageRef image;
    std::optional<std::string> title;
    std::string descr, tags;
    // The caller's own callback, separate from the queue's block in the base class; it may be
    // null.
    SharingCompletion postCompletion;
};

class BriskoSharingQueueItemPicasa : public BriskoSharingQueueItem {
    OSTREL_CLASS(BriskoSharingQueueItemPicasa, BriskoSharingQueueItem)
public:
    static std::shared_ptr<BriskoSharingQueueItemPicasa> itemWithPicasa_image_name_completion(
        const std::shared_ptr<BriskoSharingPicasa>& picasa, gfx::ImageRef image, std::string name,
        SharingCompletion completion = nullptr);
    void execute() override;

    // Locked only in execute, like the other items' sharers.
    std::weak_ptr<BriskoSharingPicasa> picasa;
    gfx::ImageRef image;
    std::string name;
    SharingCompletion uploadCompletion;
};
