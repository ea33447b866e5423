/*
 * Builds the upload items and runs them against their sharers. A factory stores the parameters and
 * a weak reference to the sharer; when the queue later calls execute, the item locks that
 * reference and starts the upload, or ends with an error if the sharer has gone. Both routes call
 * the caller's completion first and warnQueueItemCompletion second, and the queue advances only on
 * that second call.
 */
#include "sharing/BriskoSharingQueueItems.h"

namespace {

// The service's answer: the item's own completion first, then the queue moves on. The item
// keeps itself alive until then.
template <class Item>
SharingCompletion finishing(const std::shared_ptr<Item>& item, SharingCompletion own)
{
    // The sharer receives this block as its completion. It captures the item strongly, so the item
    // outlives its removal from any other owner while the upload runs. A null own is allowed and
    // is skipped, but the queue is still told.
    return [item, own](SharingErrorOpt error) {
        if (own)
            own(error);
        item->warnQueueItemCompletion();
    };
}

// An item whose sharer has gone ends with its service's error, so the queue goes on.
template <class Item>
void endWithoutSharer(const std::shared_ptr<Item>& item, const SharingCompletion& own, const std::string& service)
{
    // The error is built here because the sharer that normally supplies it no longer exists; for
    // Tumblr its first field becomes "SharingTumblr". This runs inside execute, before it returns.
    if (own)
        own(SharingError{"Sharing" + service, 1, "The upload to " + service + " failed\nPlease try again later."});
    item->warnQueueItemCompletion();
}

}  // namespace

std::shared_ptr<BriskoSharingQueueItemTumblr> BriskoSharingQueueItemTumblr::itemWithTumblr_image_caption_blog_tags_state_completion(
    const std::shared_ptr<BriskoSharingTumblr>& tumblr, gfx::ImageRef image, std::optional<std::string> caption,
    std::string blog, std::optional<std::string> tags, int64_t state, SharingCompletion completion)
{
    auto item = core::make<BriskoSharingQueueItemTumblr>();
    // Assigning to the weak field means a waiting item does not prolong the sharer's life.
    item->tumblr = tumblr;
    item->image = std::move(image);
    item->caption = std::move(caption);
    item->blog = std::move(blog);
    item->tags = std::move(tags);
    item->state = state;
    item->postCompletion = std::move(completion);
    return item;
}

void BriskoSharingQueueItemTumblr::execute()
{
    auto self = std::static_pointer_cast<BriskoSharingQueueItemTumblr>(shared_from_this());
    // The lock is taken at start time, not when the item was made, and the local reference keeps
    // the sharer alive for the duration of the call.
    auto sharer = tumblr.lock();
    if (!sharer)
        return endWithoutSharer(self, postCompletion, "Tumblr");
    // The state and blog host are passed unchecked; the sharer validates both and reports a
    // refusal through the same completion.
    sharer->postImage_caption_blog_tags_state_completion(image, caption, blog, tags, state,
                                                         finishing(self, postCompletion));
}

std::shared_ptr<BriskoSharingQueueItemDropbox> BriskoSharingQueueItemDropbox::itemWithDropbox_image_name_completion(
    const std::shared_ptr<BriskoSharingDropbox>& dropbox, gfx::ImageRef image, std::string name,
    SharingCompletion completion)
{
    auto item = core::make<BriskoSharingQueueItemDropbox>();
    item->dropbox = dropbox;
    item->image = std::move(image);
    item->name = std::move(name);
    item->uploadCompletion = std::move(completion);
    return item;
}

std::shared_ptr<BriskoSharingQueueItemDropbox> BriskoSharingQueueItemDropbox::itemWithDropbox_data_name_completion(
    const std::shared_ptr<BriskoSharingDropbox>& dropbox, std::vector<uint8_t> data, std::string name,
    SharingCompletion completion)
{
    // The image stays null here, which is how execute recognises a data item.
    auto item = core::make<BriskoSharingQueueItemDropbox>();
    item->dropbox = dropbox;
    item->data = std::move(data);
    item->name = std::move(name);
    item->uploadCompletion = std::move(completion);
    return item;
}

void BriskoSharingQueueItemDropbox::execute()
{
    auto self = std::static_pointer_cast<BriskoSharingQueueItemDropbox>(shared_from_this());
    auto sharer = dropbox.lock();
    if (!sharer)
        return endWithoutSharer(self, uploadCompletion, "Dropbox");
    // The choice rests on the image pointer alone, so an item meant to send a picture needs a
    // non-null image.
    if (image)
        sharer->uploadImage_name_completion(image, name, finishing(self, uploadCompletion));
    else
        sharer->uploadData_name_completion(data, name, finishing(self, uploadCompletion));
}

std::shared_ptr<BriskoSharingQueueItemFlickr>
BriskoSharingQueueItemFlickr::itemWithFlickr_image_title_description_tags_public_friend_family_completion(
    const std::shared_ptr<BriskoSharingFlickr>& flickr, gfx::ImageRef image, std::optional<std::string> title,
    std::string descr, std::string tags, bool isPublic, bool isFriend, bool isFamily, SharingCompletion completion)
{
    auto item = core::make<BriskoSharingQueueItemFlickr>();
    // Three neighbouring parameters of the same type: a swapped pair at a call site compiles
    // silently and changes who can see the photo. The order is public, friend, family.
    item->isPublic = isPublic;
    item->isFriend = isFriend;
    item->isFamily = isFamily;
    item->flickr = flickr;
    item->image = std::move(image);
    item->title = std::move(title);
    item->descr = std::move(descr);
    item->tags = std::move(tags);
    item->postCompletion = std::move(completion);
    return item;
}

void BriskoSharingQueueItemFlickr::execute()
{
    auto self = std::static_pointer_cast<BriskoSharingQueueItemFlickr>(shared_from_this());
    auto sharer = flickr.lock();
    if (!sharer)
        return endWithoutSharer(self, postCompletion, "Flickr");
    sharer->postImage_title_description_tags_public_friend_family_completion(
        image, title, descr, tags, isPublic, isFriend, isFamily, finishing(self, postCompletion));
}

std::shared_ptr<BriskoSharingQueueItemPicasa> BriskoSharingQueueItemPicasa::itemWithPicasa_image_name_completion(
    const std::shared_ptr<BriskoSharingPicasa>& picasa, gfx::ImageRef image, std::string name,
    SharingCompletion completion)
{
    auto item = core::make<BriskoSharingQueueItemPicasa>();
    item->picasa = picasa;
    item->image = std::move(image);
    item->name = std::move(name);
    item->uploadCompletion = std::move(completion);
    return item;
}

void BriskoSharingQueueItemPicasa::execute()
{
    auto self = std::static_pointer_cast<BriskoSharingQueueItemPicasa>(shared_from_this());
    auto sharer = picasa.lock();
    if (!sharer)
        return endWithoutSharer(self, uploadCompletion, "Picasa");
    // The Picasa sharer has a single field for the image name and one for the completion, so its
    // uploads should go through the queue one at a time.
    sharer->uploadImage_name_completion(image, name, finishing(self, uploadCompletion));
}
