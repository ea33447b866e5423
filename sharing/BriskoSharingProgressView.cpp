/*
 * Builds the upload panel and draws its bar. showOnView_service creates the label and bar, so it
 * must come before the panel's other calls. setSent_total turns byte counts into a fraction for
 * the bar, which clamps it and asks for a redraw; finishWithSuccess changes the text and schedules
 * the removal.
 */
#include "sharing/BriskoSharingProgressView.h"

#include <algorithm>

#include "platform/core/Dispatch.h"
#include "platform/core/Localization.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Path.h"
#include "sharing/SharingColors.h"

void BriskoSharingProgressBar::setProgress(double p)
{
    // Pinned to the range, so drawRect never fills past the track.
    progress_ = std::clamp(p, 0.0, 1.0);
    setNeedsDisplay();
}

void BriskoSharingProgressBar::drawRect(const gfx::Rect&)
{
    gfx::Context* ctx = gfx::currentContext();
    if (!ctx)
        return;
    gfx::Rect b = bounds();
    double r = b.size.height / 2;
    gfx::Path track;
    track.addRoundedRect(b, gfx::Size(r, r));
    ctx->setFillColor(sharingColor(SharingColor::ProgressTrack));
    ctx->fillPath(track);
    if (progress_ > 0) {
        // The fill is at least as wide as it is high, so its round ends fit: on the 248 by 8 bar,
        // 1% would be 2.48 wide and is drawn 8 wide.
        gfx::Rect done{b.origin.x, b.origin.y, std::max(b.size.height, b.size.width * progress_), b.size.height};
        gfx::Path fill;
        fill.addRoundedRect(done, gfx::Size(r, r));
        ctx->setFillColor(sharingColor(SharingColor::ProgressFill));
        ctx->fillPath(fill);
    }
}

std::shared_ptr<BriskoSharingProgressView> BriskoSharingProgressView::showOnView_service(const ui::ViewRef& host,
                                                                                        const std::string& service)
{
    auto v = core::make<BriskoSharingProgressView>();
    v->service_ = service;
    gfx::Rect hb = host->bounds();
    double w = 280, h = 64;
    // Centred, 24 above the bottom edge: a 320 by 480 host gives x 20, y 392.
    v->setFrame({(hb.size.width - w) / 2, hb.size.height - h - 24, w, h});
    v->setBackgroundColor(sharingColor(SharingColor::PanelFallback));
    v->layer()->setCornerRadius(12);
    v->label_ = core::make<ui::Label>();
    v->label_->setText(core::localizedString("Uploading to ") + service + "...");
    v->label_->setFont(gfx::Font::systemFont(14));
    v->label_->setTextColor(sharingColor(SharingColor::Text));
    v->label_->setTextAlignment(gfx::TextAlignment::Center);
    v->label_->setFrame({12, 10, w - 24, 20});
    v->bar_ = core::make<BriskoSharingProgressBar>();
    v->bar_->setFrame({16, 40, w - 32, 8});
    v->bar_->setOpaque(false);
    v->bar_->setBackgroundColor(gfx::Color::clear());
    v->addSubview(v->label_);
    v->addSubview(v->bar_);
    host->addSubview(v);
    return v;
}

void BriskoSharingProgressView::setSent_total(uint64_t sent, uint64_t total)
{
    // A zero total would divide by zero; the bar keeps its last value instead.
    if (total > 0)
        bar_->setProgress(double(sent) / double(total));
}

void BriskoSharingProgressView::finishWithSuccess(bool success)
{
    // After a failure the bar stays where the upload stopped.
    if (success)
        bar_->setProgress(1);
    label_->setText(success ? core::localizedString("Sent to ") + service_
                            : core::localizedString("The upload to ") + service_ + core::localizedString(" failed"));
    // The blocks hold the panel strongly, so it lives through the delay and the fade.
    auto self = std::static_pointer_cast<BriskoSharingProgressView>(shared_from_this());
    core::after(1.5, core::mainQueue(), [self] {
        ui::View::animateWithDuration_animations_completion(
            0.25, [self] { self->setAlpha(0); }, [self](bool) { self->removeFromSuperview(); });
    });
}
