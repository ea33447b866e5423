// Saving, new drawings and the launch sequence.
#include "editor/OstrelViewController.h"

#include <cstdio>
#include <filesystem>

#include "canvas/OstrelUserDefaults.h"
#include "documents/BriskoDocument.h"
#include "documents/OstrelFileManager.h"
#include "editor/AppDelegate.h"
#include "editor/model/OstrelEditorHelp.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Device.h"
#include "uikit/OstrelOrientationManager.h"

namespace {
// Raised once per process: the onboarding page is prepared at most once, and never on the
// first launch ever (the tutorial runs then).
bool& onboardingSuppressed() {
    static bool raised = false;
    return raised;
}

bool isPad() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }

// The frames of the launch logo's animation (30 a second: about 2 s).
constexpr int kLaunchLogoFrameCount = 61;

// The open drawing has a file: a saved drawing is open (index 0 and up), not a new one.
bool openDrawingIsSaved() {
    auto document = BriskoDocument::currentBriskoDocument();
    if (!document) return false;
    std::error_code ec;
    return std::filesystem::exists(document->fileURL(), ec);
}
}  // namespace


void OstrelViewController::saveStartingNew_withCompletion(bool startNew, std::function<void()> completion) {
    endEditingInProgress();
    auto files = services_.fileManager;
    if (!files) {
        if (completion) completion();
        return;
    }
    std::weak_ptr<OstrelViewController> weak = std::static_pointer_cast<OstrelViewController>(shared_from_this());
    showWaitIndicatorWithCompletion([weak, files, startNew, completion = std::move(completion)]() mutable {
        files->saveCurrentAndStartNew_saveToPhotoAlbum_withCompletion(
            startNew, true,
            [weak, startNew, completion = std::move(completion)](const fs::path&,
                                                                 const std::optional<services::DocumentError>& error) {
                auto self = weak.lock();
                if (!self) {
                    if (completion) completion();
                    return;
                }
                // The saved drawing is now the most recent one; a new drawing has no place yet.
                if (startNew) self->setCurrentImageIndex(-1);
                else if (!error) self->setCurrentImageIndex(0);
                self->hideWaitIndicatorWithCompletion(completion);
            });
    });
}

void OstrelViewController::setImageForImageViewWithIndex(const std::vector<ui::ViewRef>& views) {
    if (views.size() < 2) return;
    auto imageView = std::dynamic_pointer_cast<ui::ImageView>(views[1]);
    if (!imageView) return;
    std::vector<gfx::ImageRef> frames;
    for (int i = 0; i < kLaunchLogoFrameCount; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "Ostrel.logo.crop_%02d", i);
        if (auto frame = gfx::Image::named(name)) frames.push_back(std::move(frame));
    }
    if (frames.empty()) return;
    // Shown again when the frames have run out.
    imageView->setImage(frames.back());
    imageView->setAnimationImages(std::move(frames));
    imageView->setAnimationRepeatCount(1);
    imageView->startAnimating();
}

void OstrelViewController::displayColorsDidChange() {
    bool on = services_.store && services_.store->displayColors();
    show_colorSelectorAnimated_force(on, true, true);
}

gfx::Point OstrelViewController::getPointToAnimateForView_bySwipe(const ui::ViewRef& view, bool swiped) {
    auto container = containerView();
    gfx::Point c = view ? view->center() : gfx::Point();
    gfx::Size s = container ? container->frame().size : gfx::Size();
    double W = s.width, H = s.height;
    switch (OstrelOrientationManager::sharedManager()->currentOrientation()) {
        case 1: return swiped ? gfx::Point(c.x - W, c.y) : gfx::Point(c.x, c.y - H);
        case 2: return swiped ? gfx::Point(c.x + W, c.y) : gfx::Point(c.x, c.y + H);
        case 3: return swiped ? gfx::Point(c.x, c.y - H) : gfx::Point(c.x + W, c.y);
        case 4: return swiped ? gfx::Point(c.x, c.y + H) : gfx::Point(c.x - W, c.y);
        default: return c;
    }
}

void OstrelViewController::loadSavedImages() {
    started_ = false;
    auto& defaults = *services_.defaults;
    auto& help = OstrelEditorHelp::current();
    bool firstLaunch = !defaults.boolForKey(kOstrelTutorialFlagKey);
    if (firstLaunch) {
        onboardingSuppressed() = true;
        help.setOnboardingDisabled(true);
        help.setHelpDisabled(true);
    }
    defaults.setInteger(kOstrelLaunchCountKey, defaults.integerForKey(kOstrelLaunchCountKey) + 1);
    defaults.setBool(kOstrelTutorialFlagKey, true);
    defaults.synchronize();

    auto root = view();
    auto container = containerView();
    std::shared_ptr<ui::View> page;
    if (!onboardingSuppressed()) page = help.prepareOnBoardingForView_type(isPad() ? root : container, "Basic");
    onboardingSuppressed() = true;

    // The logo on the launch cover draws itself while the cover waits to slide away.
    if (loaderView_ && loaderView_->superview() && loaderImageView_) setImageForImageViewWithIndex({loaderView_, loaderImageView_});

    auto files = services_.fileManager;
    bool openNew = services_.store && services_.store->openNewDrawing();
    int64_t cached = files ? files->numberOfItemsInCache() : 0;
    int64_t covers = cached > 1 ? cached : 1;

    std::weak_ptr<OstrelViewController> weak = std::static_pointer_cast<OstrelViewController>(shared_from_this());
    auto loaded = [weak, openNew](const std::optional<services::DocumentError>&) {
        auto self = weak.lock();
        if (!self) return;
        self->hideWaitIndicatorWithCompletion(nullptr);
        // A reopened saved drawing is the most recent one, also when it is the only one; a new
        // drawing or an imported file has no place among the saved ones yet.
        self->setCurrentImageIndex(!openNew && openDrawingIsSaved() ? 0 : -1);
    };
    if (files) files->loadItemAtIndex_withCompletion(0, loaded);
    else loaded(std::nullopt);

    // The covers slide away toward the top edge of the screen as the device is held: the
    // launch cover first, then (opening a new drawing) the cached previews of the last ones.
    // A preview cover is made only when it will slide, since only its slide removes it.
    std::vector<ui::ViewRef> previews;
    if (openNew && files && container && optionBarView_) {
        auto c = canvas();
        for (int64_t i = 1; i < covers; ++i) {
            core::Data bytes = files->previewAtIndex(i - 1);
            auto image = bytes.empty() ? nullptr : gfx::Image::fromData(bytes);
            if (!image) continue;
            auto imageView = ui::ImageView::withImage(image);
            imageView->setFrame(c ? c->bounds() : container->bounds());
            auto cover = OstrelShadowedImageView::shadowWithView(imageView);
            gfx::Rect b = container->bounds();
            cover->setCenter(gfx::Point(b.size.width / 2, b.size.height / 2));
            container->insertSubview_aboveSubview(cover, optionBarView_.get());
            previews.push_back(cover);
            gfx::Point to = getPointToAnimateForView_bySwipe(cover, false);
            ui::View::animateWithDuration_delay_options_animations_completion(
                0.8, 2.6 + 0.5 * double(i), ui::ViewAnimationOptionLayoutSubviews, [cover, to] { cover->setCenter(to); },
                [cover](bool) { cover->removeFromSuperview(); });
        }
    }
    if (container) {
        if (toolBarView_) container->bringSubviewToFront(toolBarView_.get());
        if (optionBarView_) container->bringSubviewToFront(optionBarView_.get());
        if (page && !isPad()) container->bringSubviewToFront(page.get());
    }
    auto finishLaunch = [weak, page, firstLaunch](bool) {
        auto self = weak.lock();
        if (!self) return;
        if (self->loaderView_) self->loaderView_->removeFromSuperview();
        if (self->services_.store && self->services_.store->displayColors())
            self->show_colorSelectorAnimated_force(true, true, true);
        if (firstLaunch) self->restartTutorial();
        OstrelEditorHelp::current().showOnBoarding_completion(page, [weak](bool shown) {
            auto self = weak.lock();
            if (!self) return;
            self->started_ = true;
            if (self->onLaunchFinished && self->onLaunchFinished()) return;
            if (shown) {
                auto info = self->optionBar().infoButton();
                OstrelEditorHelp::current().showHelpForKey_message_fromView_maxCount("Help & Tips",
                                                                                    "More tips and help here", info, 1);
            }
        });
    };
    if (loaderView_ && root) {
        root->bringSubviewToFront(loaderView_.get());
        auto cover = loaderView_;
        gfx::Point to(cover->center().x, cover->center().y - root->bounds().size.height);
        ui::View::animateWithDuration_delay_options_animations_completion(
            0.8, 2.6, ui::ViewAnimationOptionLayoutSubviews, [cover, to] { cover->setCenter(to); }, finishLaunch);
    } else {
        finishLaunch(true);
    }
}
