#pragma once
// The font picker: a blurred, rounded list of the text tool's fonts laid over the whole editor
// screen, one row per font showing the picture of its name. Choosing a row makes that font the
// text tool's current font (store, then the editor's textToolUpdated); a touch anywhere outside
// the list closes the picker without a change. After closing (fade, then the view and the
// controller leave their parents) the close handler runs once, if one was given.
//
// Geometry (points): rows 320 x 55, a 1-point separator (inset 10) between two rows; the list
// and the card behind it are 320 wide and 57 n - 1 high for n fonts, so the card ends n points
// below the last row. The list is centred on the view, on whole points.
//
// Built in code for each showing (the editor's showFontSelector). Main thread only.

#include <functional>
#include <memory>

#include "platform/gfx/Font.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Control.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/VisualEffectView.h"

class OstrelFontPickerViewController : public ui::ViewController {
    OSTREL_CLASS(OstrelFontPickerViewController, ui::ViewController)
public:
    // Where the fonts come from and where a choice goes; the settings store and the editor
    // screen unless a test gives its own.
    struct Sources {
        std::function<int64_t()> fontCount;
        std::function<gfx::FontRef(int64_t)> fontAtIndex;
        std::function<gfx::ImageRef(int64_t)> imageAtIndex;
        std::function<void(const gfx::FontRef&)> setCurrentFont;
        // Re-applies the current font to the text tool (the editor screen, the picker's parent).
        std::function<void(ui::ViewController* parent)> textToolUpdated;
        // The frame the picker takes (the editor screen's view).
        std::function<gfx::Rect()> screenFrame;
        static Sources shared();
    };
    static void registerMethods(core::Methods<OstrelFontPickerViewController>& m);
    explicit OstrelFontPickerViewController(Sources sources = Sources::shared());

    static constexpr double kWidth = 320;
    static constexpr double kRowHeight = 55;
    static double cardHeight(int64_t n) { return 57.0 * double(n) - 1; }

    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    const std::shared_ptr<ui::VisualEffectView>& backgroundBlurView() const { return backgroundBlurView_; }
    const std::shared_ptr<ui::Control>& backdrop() const { return backdrop_; }

    void viewDidLoad() override;
    // A row's action: its tag is the font's index.
    void selectFont(const core::Value& sender);
    void close();
    void set_closeCompletionHandler(std::function<void()> h) { closeCompletionHandler_ = std::move(h); }
    const std::function<void()>& _closeCompletionHandler() const { return closeCompletionHandler_; }

private:
    Sources sources_;
    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<ui::VisualEffectView> backgroundBlurView_;
    std::shared_ptr<ui::Control> backdrop_;
    std::function<void()> closeCompletionHandler_;
    bool closing_ = false;
};
