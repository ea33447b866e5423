#include "uikit/Layouts.h"

#include <mutex>

#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutRegistry.h"
#include "uikit/DecorationViews.h"
#include "uikit/ViewCategories.h"

namespace uikit {
namespace {

// A frame with a soft shadow around an image view inset by the 12-point margin.
void shadowedImageView(ui::LayoutBuilder& b) {
    auto frame = b.make<OstrelShadowedImageView>();
    frame->setFrame(gfx::Rect(0, 0, 124, 124));
    frame->setBackgroundColor(gfx::Color::clear());
    auto image = b.make<ui::ImageView>();
    image->setContentMode(ui::ViewContentMode::ScaleAspectFill);
    image->setClipsToBounds(true);
    setShadowColor(*image, gfx::Color::black());
    setShadowOpacity(*image, 35);
    setShadowRadius(*image, 6);
    setShadowOffset(*image, gfx::Size(0, 2));
    addSubview_withSidesConstrainsInsets(*frame, image, gfx::EdgeInsets());
    for (const auto& c : frame->constraints()) {
        // Inset by the margin on every side (the pinning adds bottom and right as given).
        switch (c->firstAttribute()) {
            case ui::LayoutAttribute::Top:
            case ui::LayoutAttribute::Leading: c->setConstant(12); break;
            case ui::LayoutAttribute::Bottom:
            case ui::LayoutAttribute::Trailing: c->setConstant(-12); break;
            default: break;
        }
    }
    b.outlet(frame, "imageView", core::Value(image));
    b.topLevel(frame);
}

}  // namespace

void registerLayouts() {
    static std::once_flag once;
    std::call_once(once, [] { ui::LayoutRegistry::registerLayout("OstrelShadowedImageView", shadowedImageView); });
}

}  // namespace uikit
