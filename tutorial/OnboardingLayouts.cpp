/*
 * Builds the onboarding cards in code and registers them as named layouts. Two static lists hold
 * the picture name and texts of each page, and one builder function turns a list into finished
 * cards, one top-level view per entry. Registration stores only small builders; the cards are made
 * when a layout is instantiated, with the overlay as the owner that receives the buttons' action.
 */
#include "tutorial/OnboardingLayouts.h"

#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Slider.h"
#include "tutorial/HelpPictures.h"
#include "tutorial/HelpStyle.h"

namespace {

// The pointers refer to string literals, which live as long as the program. The picture must be a
// name from the table in HelpPictures.cpp, otherwise the drawing's area stays empty.
struct Page {
    const char* picture;
    const char* title;
    const char* text;
};

// The order here is the order in which the cards are handed to the builder. A new entry also
// raises the dot count and moves the start button to the new last card.
const std::vector<Page>& basicPages() {
    static const std::vector<Page> pages = {
        {"onboarding.draw", "Welcome to Ostrel", "Draw with your finger, a pen or the mouse. Everything you draw is kept."},
        {"onboarding.tools", "Tools", "Tap the tool button to choose a brush, the eraser, the fill, shapes or text."},
        {"onboarding.colors", "Colours", "Tap the colour button to pick a colour, or choose one from your palette."},
        {"onboarding.gestures", "Zoom and undo",
         "Pinch to zoom and turn the canvas. Tap with two fingers to undo, with three to redo."},
    };
    return pages;
}

const std::vector<Page>& layersPages() {
    static const std::vector<Page> pages = {
        {"onboarding.layers", "Layers", "Each layer holds a part of your drawing. Tap a layer to draw on it."},
        {"onboarding.arrange", "Add and arrange",
         "Tap + to add a layer. Hold a layer and drag it to move it, or drop it onto another to merge them."},
        {"onboarding.visibility", "Hide and blend",
         "Hide a layer with its eye, or open its options to change its opacity and how it blends."},
    };
    return pages;
}

std::shared_ptr<ui::Label> pageLabel(ui::LayoutBuilder& b, const gfx::FontRef& font, gfx::Color color,
                                     const gfx::Rect& frame, const std::string& key) {
    auto l = b.make<ui::Label>();
    l->setFont(font);
    l->setTextColor(color);
    l->setTextAlignment(gfx::TextAlignment::Center);
    // Zero lifts the limit on lines, so a longer translation wraps within the frame's width.
    l->setNumberOfLines(0);
    l->setLineBreakMode(gfx::LineBreakMode::WordWrap);
    l->setFrame(frame);
    b.text(l, key);
    return l;
}

void pages(ui::LayoutBuilder& b, const std::vector<Page>& list) {
    const double W = kOnboardingPageWidth, H = kOnboardingPageHeight;
    for (size_t i = 0; i < list.size(); ++i) {
        const Page& p = list[i];
        auto page = b.make<ui::View>();
        // The overlay collects the top-level views with tag 0 as its pages; the tags -1 and -2
        // mark a background and a compact page there.
        page->setTag(0);
        page->setFrame(gfx::Rect(0, 0, W, H));
        page->setBackgroundColor(helpstyle::pageBackground());
        page->layer()->setCornerRadius(18);

        auto picture = b.make<HelpPictureView>();
        picture->setPictureName(p.picture);
        // With W = 340 the view is 280 x 180, so the 240 x 150 drawing is scaled by 280 / 240 =
        // 1.167.
        picture->setFrame(gfx::Rect(30, 40, W - 60, 180));
        picture->setBackgroundColor(gfx::Color::clear());
        page->addSubview(picture);
        page->addSubview(pageLabel(b, gfx::Font::boldSystemFont(22), helpstyle::pageTitle(), gfx::Rect(24, 232, W - 48, 30), p.title));
        page->addSubview(pageLabel(b, gfx::Font::systemFont(16), helpstyle::pageText(), gfx::Rect(28, 268, W - 56, 70), p.text));

        // Each card carries its own dots with its own index, since they move along with the card.
        // They only indicate the position, hence the disabled interaction.
        auto dots = b.make<ui::PageControl>();
        dots->setNumberOfPages(long(list.size()));
        dots->setCurrentPage(long(i));
        dots->setPageIndicatorTintColor(gfx::Color::white(0.82));
        dots->setCurrentPageIndicatorTintColor(helpstyle::helpBlue());
        dots->setUserInteractionEnabled(false);
        dots->setFrame(gfx::Rect(0, 344, W, 20));
        page->addSubview(dots);

        auto close = b.make<ui::Button>();
        close->setFrame(gfx::Rect(W - 44, 10, 34, 34));
        close->setImage_forState(helpPictureNamed("icon.close"), ui::ControlStateNormal);
        // The selector must match the name the overlay registers in registerMethods.
        b.action(close, b.owner(), "hide:", ui::ControlEventTouchUpInside);
        page->addSubview(close);

        // Only the last card gets the start button, for the four basic pages the one with i = 3.
        // It occupies y = 372 to 412, below the dots, which end at 364.
        if (i + 1 == list.size()) {
            auto start = b.make<ui::Button>();
            start->setFrame(gfx::Rect(W / 2 - 90, H - 58, 180, 40));
            start->setBackgroundColor(helpstyle::helpBlue());
            start->layer()->setCornerRadius(20);
            start->setTitleColor_forState(gfx::Color::white(1), ui::ControlStateNormal);
            start->titleLabel()->setFont(gfx::Font::boldSystemFont(16));
            b.title(start, "Start drawing");
            b.action(start, b.owner(), "hide:", ui::ControlEventTouchUpInside);
            page->addSubview(start);
        }
        b.topLevel(page);
    }
}

// Keeps the first builder registered under a name. This matters because the overlay calls
// registerOnboardingLayouts before each prepare.
void registerOnce(const std::string& name, ui::LayoutRegistry::Builder builder) {
    if (!ui::LayoutRegistry::hasLayout(name)) ui::LayoutRegistry::registerLayout(name, std::move(builder));
}

}  // namespace

void registerOnboardingLayouts() {
    // The key has to equal the class name, a hyphen and the type, as prepareWithClass joins them:
    // "OstrelOnboardingView" and "Basic" give this one.
    registerOnce("OstrelOnboardingView-Basic", [](ui::LayoutBuilder& b) { pages(b, basicPages()); });
    registerOnce("OstrelOnboardingView-Layers", [](ui::LayoutBuilder& b) { pages(b, layersPages()); });
}
