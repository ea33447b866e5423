// The share dispatcher's uploads: the sign-in before them, the queue items, the progress panel
// over the editor while an upload runs, and the choice of the Tumblr blog.
#include "platform/core/Localization.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "services/OstrelServices.h"
#include "sharing/BriskoSharingDropbox.h"
#include "sharing/BriskoSharingFlickr.h"
#include "sharing/BriskoSharingPicasa.h"
#include "sharing/BriskoSharingProgressView.h"
#include "sharing/BriskoSharingQueue.h"
#include "sharing/BriskoSharingQueueItems.h"
#include "sharing/BriskoSharingTumblr.h"
#include "sharing/OstrelSharingDelegate.h"
#include "sharing/SharingContext.h"

namespace {
std::string L(const std::string& text) { return core::localizedString(text); }

// The sharers' user defaults (where the blog and the Picasa name are kept).
core::UserDefaults& defaults() {
    // A current sharing context that carries its own defaults wins over the services object's.
    // Every read and write of the blog and the Picasa name in these methods goes through here, so
    // they all reach the same store.
    auto context = SharingContext::current();
    return context && context->defaults ? *context->defaults : OstrelServices::current()->defaults();
}
}  // namespace

// Runs the step at once when the sharer needs no sign-in, otherwise only after the sign-in
// succeeds. A null sharer does nothing, and the step is then dropped without a message.
void OstrelSharingDelegate::signInThen(const std::shared_ptr<BriskoSharing>& sharer, const std::string& service, bool picasa,
                                       std::function<void()> then) {
    if (!sharer) return;
    if (!sharer->isAuthentNeeded()) {
        then();
        return;
    }
    // The sign-in answers later, so its callbacks hold the dispatcher weakly. If it is gone by
    // then, neither the step nor a dialog runs.
    std::weak_ptr<OstrelSharingDelegate> weak = std::static_pointer_cast<OstrelSharingDelegate>(self());
    sharer->authentWithSuccess_failure(
        [weak, then] {
            if (weak.lock()) then();
        },
        [weak, service, picasa](SharingErrorOpt error) {
            auto self = weak.lock();
            if (!self) return;
            // A failure without an error object counts as a cancel and shows no dialog. With an
            // error the name offered for Picasa stays stored, so the next login can offer it
            // again.
            if (error) self->showDialog(L(service), error->localizedDescription);
            // A cancelled Picasa login forgets the name it offered.
            else if (picasa) defaults().removeObjectForKey(kBriskoSharingPicasaLoginPrefilled);
        });
}

// Calls makeItem before returning, handing it the callback that the item must call with the
// upload's result. The sound and the dialog follow once the item is in the queue.
void OstrelSharingDelegate::enqueueUpload(const std::string& service,
                                          const std::function<void(std::function<void(bool)>)>& makeItem) {
    // The queue must exist before makeItem runs, because the lambdas of the upload methods use
    // sharingQueue_ without checking it.
    if (!sharingQueue_) sharingQueue_ = core::make<BriskoSharingQueue>();
    std::weak_ptr<OstrelSharingDelegate> weak = std::static_pointer_cast<OstrelSharingDelegate>(self());
    // There may be no panel to finish, for instance when no host view was found to show one on.
    makeItem([weak, service](bool ok) {
        auto self = weak.lock();
        if (self && self->progress_) self->progress_->finishWithSuccess(ok);
    });
    playSound();
    // Said when the upload is queued, not when it ends.
    showDialog(L(service), L("Export finished"), [weak] {
        // succeeded() hangs on this dialog's completion, not on the upload. An upload that fails
        // later is reported by the item's own completion in a second dialog.
        if (auto self = weak.lock()) self->succeeded();
    });
}

namespace {
// The progress panel over the editor while the item's upload runs.
template <class Sharer>
void watchProgress(OstrelSharingDelegate& dispatcher, const std::shared_ptr<Sharer>& sharer, const std::string& service,
                   std::shared_ptr<BriskoSharingProgressView>& slot) {
    // Without a host view no panel is made, and both the slot and the sharer's progress callback
    // stay as they were; the upload itself still goes ahead.
    auto host = dispatcher.hostView();
    if (!host) return;
    // The slot is the dispatcher's progress_, which is how the result callback from enqueueUpload
    // finds this panel later.
    slot = BriskoSharingProgressView::showOnView_service(host, service);
    // The callback stays on the sharer after the upload, so it must not keep the panel alive; late
    // reports for a panel that is gone are ignored.
    std::weak_ptr<BriskoSharingProgressView> view = slot;
    sharer->onUploadProgress = [view](uint64_t sent, uint64_t total) {
        if (auto v = view.lock()) v->setSent_total(sent, total);
    };
}
}  // namespace

// Does nothing until a Dropbox sharer has been set. Unlike the other three services, this upload
// opens no progress panel.
void OstrelSharingDelegate::shareWithDropbox(const gfx::ImageRef& image) {
    if (!dropbox_) return;
    auto sharer = dropbox_;
    // The name is taken now, so it carries the time of the share and not the time at which the
    // queue gets to the item.
    const std::string name = uploadName() + ".png";
    // The plain this is enough here because enqueueUpload runs this lambda before it returns. The
    // item's completion comes later and therefore uses the weak reference.
    enqueueUpload("Dropbox", [this, sharer, image, name](std::function<void(bool)> ended) {
        std::weak_ptr<OstrelSharingDelegate> weak = std::static_pointer_cast<OstrelSharingDelegate>(self());
        auto item = BriskoSharingQueueItemDropbox::itemWithDropbox_image_name_completion(
            sharer, image, name, [weak, ended](SharingErrorOpt error) {
                // The result goes out first, so a panel is already finished as failed when the
                // error dialog appears.
                ended(!error);
                if (auto self = weak.lock(); self && error) self->showDialog(L("Dropbox"), error->localizedDescription);
            });
        sharingQueue_->enqueueItem(item);
    });
}

void OstrelSharingDelegate::shareWithFlickr(const gfx::ImageRef& image) {
    if (!flickr_) return;
    auto sharer = flickr_;
    const std::string name = uploadName();
    enqueueUpload("Flickr", [this, sharer, image, name](std::function<void(bool)> ended) {
        std::weak_ptr<OstrelSharingDelegate> weak = std::static_pointer_cast<OstrelSharingDelegate>(self());
        // The panel and its callback are set up before the item is queued, so the first progress
        // report already has somewhere to go.
        watchProgress(*this, sharer, "Flickr", progress_);
        // The title is the dated upload name, the description is empty and the tag is "Ostrel".
        // The three flags are public, friend and family in that order, so the picture is visible
        // to friends and family but not to everyone.
        auto item = BriskoSharingQueueItemFlickr::itemWithFlickr_image_title_description_tags_public_friend_family_completion(
            sharer, image, name, "", "Ostrel", false, true, true, [weak, ended](SharingErrorOpt error) {
                ended(!error);
                if (auto self = weak.lock(); self && error) self->showDialog(L("Flickr"), error->localizedDescription);
            });
        sharingQueue_->enqueueItem(item);
    });
}

void OstrelSharingDelegate::shareWithPicasa(const gfx::ImageRef& image) {
    if (!picasa_) return;
    auto sharer = picasa_;
    // Used as it is, without the ".png" that the Dropbox upload adds.
    const std::string name = uploadName();
    enqueueUpload("Picasa", [this, sharer, image, name](std::function<void(bool)> ended) {
        std::weak_ptr<OstrelSharingDelegate> weak = std::static_pointer_cast<OstrelSharingDelegate>(self());
        watchProgress(*this, sharer, "Picasa", progress_);
        auto item = BriskoSharingQueueItemPicasa::itemWithPicasa_image_name_completion(
            sharer, image, name, [weak, ended](SharingErrorOpt error) {
                ended(!error);
                if (auto self = weak.lock(); self && error) self->showDialog(L("Picasa"), error->localizedDescription);
            });
        sharingQueue_->enqueueItem(item);
    });
}

// Reads the blog from the user defaults instead of taking it as an argument, so it must be stored
// before this call. Without a stored blog or a sharer nothing is queued.
void OstrelSharingDelegate::shareWithTumblr(const gfx::ImageRef& image) {
    const std::string blog = defaults().stringForKey(kBriskoSharingTumblrBlog);
    if (!tumblr_ || blog.empty()) return;
    auto sharer = tumblr_;
    // The blog is captured by value, so a picture already queued keeps its blog even if the
    // setting changes.
    enqueueUpload("Tumblr", [this, sharer, image, blog](std::function<void(bool)> ended) {
        std::weak_ptr<OstrelSharingDelegate> weak = std::static_pointer_cast<OstrelSharingDelegate>(self());
        watchProgress(*this, sharer, "Tumblr", progress_);
        auto item = BriskoSharingQueueItemTumblr::itemWithTumblr_image_caption_blog_tags_state_completion(
            sharer, image, std::string("Ostrel"), blog, std::string("Ostrel"), 0, [weak, ended](SharingErrorOpt error) {
                ended(!error);
                if (auto self = weak.lock(); self && error) self->showDialog(L("Tumblr"), error->localizedDescription);
            });
        sharingQueue_->enqueueItem(item);
    });
}

// Tries the cheapest source first: the stored blog, then the list the sharer already holds, and
// only then a request to Tumblr behind a "Please wait" alert.
void OstrelSharingDelegate::checkTumblrBlogsForImage(const gfx::ImageRef& image) {
    if (!defaults().stringForKey(kBriskoSharingTumblrBlog).empty()) {
        shareWithTumblr(image);
        return;
    }
    if (!tumblr_) return;
    auto known = tumblr_->blogs();
    if (!known.empty()) {
        chooseTumblrBlogFrom(known, image);
        return;
    }
    // The request is bounded by the HTTP client's time-outs, so the wait always ends.
    auto wait = ui::AlertController::alertControllerWithTitle_message_preferredStyle(L("Please wait"), "",
                                                                                   ui::AlertControllerStyle::Alert);
    // This alert has no buttons, so the user cannot close it; the answer to the request below
    // takes it down.
    presentAlert(wait);
    std::weak_ptr<OstrelSharingDelegate> weak = std::static_pointer_cast<OstrelSharingDelegate>(self());
    tumblr_->retrieveBlogs([weak, wait, image](std::optional<std::vector<std::string>> blogs) {
        auto self = weak.lock();
        if (!self) return;
        if (wait->presentingViewController()) wait->dismissViewControllerAnimated_completion(true, nullptr);
        // Cleared only while it is still the waiting alert, so another alert that has taken the
        // slot meanwhile is kept.
        if (self->alert_ == wait) self->alert_ = nullptr;
        self->chooseTumblrBlogFrom(blogs.value_or(std::vector<std::string>{}), image);
    });
}

// The number of blogs decides: none shows a notice and posts nothing, one is stored and used
// without asking, and several open the chooser. Either way of picking stores the blog, so later
// shares skip this step.
void OstrelSharingDelegate::chooseTumblrBlogFrom(const std::vector<std::string>& blogs, const gfx::ImageRef& image) {
    if (blogs.empty()) {
        auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle(
            L("Tumblr"), L("Please create a blog first."), ui::AlertControllerStyle::Alert);
        alert->addAction(ui::AlertAction::actionWithTitle_style_handler(L("OK"), ui::AlertActionStyle::Default, nullptr));
        presentAlert(alert);
        return;
    }
    if (blogs.size() == 1) {
        // Must come before shareWithTumblr, which looks the blog up in the defaults.
        defaults().setString(kBriskoSharingTumblrBlog, blogs.front());
        defaults().synchronize();
        shareWithTumblr(image);
        return;
    }
    // The alert answers with a number only, so the list and the picture wait in members until
    // tumblrBlogChosen collects them.
    tumblrChoices_ = blogs;
    tumblrImage_ = image;
    auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle(L("Tumblr"), L("Choose your blog"),
                                                                                    ui::AlertControllerStyle::Alert);
    std::weak_ptr<OstrelSharingDelegate> weak = std::static_pointer_cast<OstrelSharingDelegate>(self());
    alert->addAction(ui::AlertAction::actionWithTitle_style_handler(L("Cancel"), ui::AlertActionStyle::Cancel, [weak](ui::AlertAction&) {
        if (auto self = weak.lock()) self->tumblrBlogChosen(0);
    }));
    for (size_t i = 0; i < blogs.size(); ++i)
        alert->addAction(ui::AlertAction::actionWithTitle_style_handler(blogs[i], ui::AlertActionStyle::Default,
                                                                        [weak, i](ui::AlertAction&) {
                                                                            // Shifted by one because 0 means Cancel. With three
                                                                            // blogs, tapping the second has i = 1, sends 2 and
                                                                            // picks choices[1].
                                                                            if (auto self = weak.lock()) self->tumblrBlogChosen(int64_t(i) + 1);
                                                                        }));
    presentAlert(alert);
}

void OstrelSharingDelegate::tumblrBlogChosen(int64_t index) {
    // The waiting picture, list and alert are released before the answer is looked at, so Cancel
    // lets go of them too. A second answer finds an empty list and ends at the range check.
    auto image = std::move(tumblrImage_);
    tumblrImage_ = nullptr;
    const auto choices = std::move(tumblrChoices_);
    tumblrChoices_.clear();
    alert_ = nullptr;
    // Zero and negative numbers are turned away before the cast to size_t, which would make a
    // negative one huge. With three choices, 1 to 3 pass.
    if (index <= 0 || size_t(index) > choices.size()) return;
    defaults().setString(kBriskoSharingTumblrBlog, choices[size_t(index) - 1]);
    defaults().synchronize();
    shareWithTumblr(image);
}

// False when no Dropbox sharer has been set, so the caller can treat the URL as not handled.
bool OstrelSharingDelegate::handleOpenURL(const std::string& url) { return dropbox_ && dropbox_->handleOpenURL(url); }
