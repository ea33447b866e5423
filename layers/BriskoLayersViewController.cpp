/*
 * Runs the layers panel, a bar at the trailing edge with a header, a scrolling list of layer rows
 * and an add row on top. showLayersOnView creates one panel, keeps it alive in a static pointer
 * and installs the handlers that remove it again; close animates it out and then calls them. The
 * rows are a snapshot of the engine wrapper's layers: resetButtons rebuilds them all, and a row's
 * place in layerButtons_ serves as its layer index, 0 being the paper. Two opposite constraints
 * hold the bar on or off screen, so they are swapped together. Animation callbacks hold the panel
 * weakly because it may be gone when they run.
 */
#include "layers/BriskoLayersViewController.h"

#include <algorithm>

#include "canvas/BriskoEngineWrapper.h"
#include "documents/BriskoDocument.h"
#include "documents/OstrelFileManager.h"
#include "engine/OstrelEngine.h"
#include "layers/BriskoLayerOptionsView.h"
#include "layers/BriskoLayerPaperView.h"
#include "editor/model/BriskoLayersHost.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"
#include "services/OstrelServices.h"
#include "uikit/ViewTreeLocalizer.h"

namespace {

using ui::LayoutConstraint;

// Used for the header's height constraint, and by upadteScrollSize when there is no header view to
// measure.
constexpr double kHeaderHeight = 54;

// The owning reference to the open panel, null when none is open. showLayersOnView fills it and
// didCloseHandler empties it, so it also serves as the test for an open panel.
std::shared_ptr<BriskoLayersViewController>& single() {
    static std::shared_ptr<BriskoLayersViewController> panel;
    return panel;
}

// Every idiom except Pad counts as a phone here.
bool isPhoneIdiom() { return ui::Device::currentDevice().userInterfaceIdiom() != ui::UserInterfaceIdiom::Pad; }

// Prefers the window the view is in; falls back to the application's key window when the view is
// null or not yet in a window. The result can still be null, so callers test it.
std::shared_ptr<ui::Window> keyWindow(const ui::ViewRef& v) {
    if (auto w = v ? v->window() : nullptr) return w;
    return ui::Application::sharedApplication().keyWindow();
}

// The panel's full-size view: takes the touches outside the layer bar so that nothing reaches
// the canvas while the panel is open.
class BriskoLayersPanelView : public ui::View {
    OSTREL_CLASS(BriskoLayersPanelView, ui::View)
};

}  // namespace

// ---- Classes and life ------------------------------------------------------------------------------

void BriskoLayersViewController::registerMethods(core::Methods<BriskoLayersViewController>& m) {
    // The buttons and the long press recognizer name their actions by these strings, so a changed
    // name has to change in the matching addTarget call too.
    m.add("close:", &BriskoLayersViewController::close);
    m.add("help:", &BriskoLayersViewController::help);
    m.add("select:", &BriskoLayersViewController::select);
    m.add("add:", &BriskoLayersViewController::add);
    m.add("longPress:", &BriskoLayersViewController::longPress);
    m.add("scrollUp", &BriskoLayersViewController::scrollUp);
    m.add("scrollDown", &BriskoLayersViewController::scrollDown);
    m.add("onLayerRawDataReady:", &BriskoLayersViewController::onLayerRawDataReady);
}

BriskoLayersViewController::BriskoLayersViewController() = default;
BriskoLayersViewController::~BriskoLayersViewController() = default;

std::shared_ptr<BriskoLayersViewController> BriskoLayersViewController::current() { return single(); }

// Both accessors look the object up on each call and dereference it at once, so the shared wrapper
// and the services must exist before the panel is used.
BriskoEngineWrapper& BriskoLayersViewController::wrapper() const { return *BriskoEngineWrapper::sharedInstance(); }
OstrelEngine& BriskoLayersViewController::engine() const { return *OstrelServices::current()->engine(); }

// Found through the content view's superview rather than the stored scrollView_; null until
// loadView has built the content view.
ui::ScrollViewRef BriskoLayersViewController::scrollView() const {
    return contentView_ ? std::dynamic_pointer_cast<ui::ScrollView>(contentView_->superview()) : nullptr;
}

// Builds the view tree in code. The bar, header and scroll view are placed by constraints, while
// the content view inside the scroll view keeps a hand-set frame that resetButtons resizes to fit
// the rows.
void BriskoLayersViewController::loadView() {
    registerLayersLayouts();
    auto view = core::make<BriskoLayersPanelView>();
    view->setFrame({0, 0, 768, 1024});
    view->setBackgroundColor(gfx::Color::clear());

    auto bar = ui::View::withFrame({0, 0, kWidth, 1024});
    bar->setBackgroundColor(gfx::namedColor("layers.panel.background"));
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    bar->layer()->setShadowRadius(6);
    bar->layer()->setShadowOpacity(0.18);
    bar->layer()->setShadowOffset({-2, 0});
    bar->setLayerShadowColor(gfx::Color::black());
    view->addSubview(bar);

    auto header = ui::View::withFrame({0, 0, kWidth, kHeaderHeight});
    header->setBackgroundColor(gfx::namedColor("layers.header.background"));
    header->setTranslatesAutoresizingMaskIntoConstraints(false);
    bar->addSubview(header);
    auto title = core::make<ui::Label>();
    title->setText(core::localizedString("Layers"));
    title->setFont(gfx::Font::boldSystemFont(17));
    title->setTextColor(gfx::namedColor("layers.header.text"));
    title->setTextAlignment(gfx::TextAlignment::Center);
    title->setFrame({60, 0, kWidth - 120, kHeaderHeight});
    header->addSubview(title);
    auto headerLine = ui::View::withFrame({0, kHeaderHeight - 1, kWidth, 1});
    headerLine->setBackgroundColor(gfx::namedColor("layers.separator"));
    header->addSubview(headerLine);

    // The image argument is a stem: "help" gives "helpOff" for the normal state and "helpOn" for
    // the highlighted one. The 44-point button at y 5 is centred in the 54-point header, since 5 +
    // 44 + 5 = 54.
    auto makeHeaderButton = [&](const std::string& image, const std::string& action, double x) {
        auto b = ui::Button::buttonWithType(ui::ButtonType::Custom);
        b->setImage_forState(gfx::Image::named(image + "Off"), ui::ControlStateNormal);
        b->setImage_forState(gfx::Image::named(image + "On"), ui::ControlStateHighlighted);
        b->setFrame({x, 5, 44, 44});
        b->addTarget_action_forControlEvents(self(), action, ui::ControlEventTouchUpInside);
        header->addSubview(b);
        return b;
    };
    helpButton_ = makeHeaderButton("help", "help:", 8);
    closeButton_ = makeHeaderButton("confirm", "close:", kWidth - 52);

    auto scroll = core::make<ui::ScrollView>();
    scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
    scroll->setBackgroundColor(gfx::Color::clear());
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll->setClipsToBounds(true);
    bar->addSubview(scroll);
    auto content = ui::View::withFrame({0, 0, kWidth, kAddRowHeight});
    content->setBackgroundColor(gfx::Color::clear());
    scroll->addSubview(content);

    // Starts hidden, with its size and trailing edge constrained but no vertical position; whoever
    // shows it has to supply that.
    pointerSettings_ = ui::ImageView::withImage(gfx::Image::named("layersPointer"));
    pointerSettings_->setTranslatesAutoresizingMaskIntoConstraints(false);
    pointerSettings_->setHidden(true);
    view->addSubview(pointerSettings_);

    sizeConstraint_ = bar->widthAnchor().constraintEqualToConstant(kWidth);
    // Puts the bar's leading edge on the view's trailing edge, which is just outside the view. It
    // must not be active together with visibleConstraint_: with the width fixed, the two cannot
    // both hold.
    hiddenConstraint_ = bar->leadingAnchor().constraintEqualToAnchor(view->trailingAnchor());
    visibleConstraint_ = bar->trailingAnchor().constraintEqualToAnchor(view->trailingAnchor());
    // Despite its name this ties the bottom of the whole bar, not of the scroll view, to the panel
    // view. upadteScrollSize gives it a negative constant to shorten the bar.
    scrollViewBottom_ = bar->bottomAnchor().constraintEqualToAnchor_constant(view->bottomAnchor(), 0);
    LayoutConstraint::activateConstraints({
        sizeConstraint_,
        hiddenConstraint_,
        bar->topAnchor().constraintEqualToAnchor(view->topAnchor()),
        scrollViewBottom_,
        header->leadingAnchor().constraintEqualToAnchor(bar->leadingAnchor()),
        header->trailingAnchor().constraintEqualToAnchor(bar->trailingAnchor()),
        header->topAnchor().constraintEqualToAnchor(bar->topAnchor()),
        header->heightAnchor().constraintEqualToConstant(kHeaderHeight),
        scroll->leadingAnchor().constraintEqualToAnchor(bar->leadingAnchor()),
        scroll->trailingAnchor().constraintEqualToAnchor(bar->trailingAnchor()),
        scroll->topAnchor().constraintEqualToAnchor(header->bottomAnchor()),
        scroll->bottomAnchor().constraintEqualToAnchor(bar->bottomAnchor()),
        pointerSettings_->widthAnchor().constraintEqualToConstant(18),
        pointerSettings_->heightAnchor().constraintEqualToConstant(36),
        pointerSettings_->trailingAnchor().constraintEqualToAnchor_constant(bar->leadingAnchor(), 0),
    });

    layerBarView_ = bar;
    header_ = header;
    scrollView_ = scroll;
    contentView_ = content;
    setView(view);
}

// Runs after loadView, so the scroll view exists and can take the recognizer. The panel is the
// recognizer's target and also its delegate.
void BriskoLayersViewController::viewDidLoad() {
    // Scrolling wins over a row's touch.
    if (auto s = scrollView()) s->setCanCancelContentTouches(true);
    localizeViewTree(*view());
    longPress_ = core::make<ui::LongPressGestureRecognizer>();
    longPress_->addTarget_action(self(), "longPress:");
    longPress_->setDelegate(std::static_pointer_cast<BriskoLayersViewController>(self()));
    if (auto s = scrollView()) s->addGestureRecognizer(longPress_);
}

void BriskoLayersViewController::viewDidAppear(bool) {
    // The rows are built while the bar is still off screen, so they slide in with it. No
    // thumbnails are passed, which makes resetButtons load them in the background.
    resetButtons(std::nullopt);
    std::weak_ptr<BriskoLayersViewController> weak = std::static_pointer_cast<BriskoLayersViewController>(self());
    auto view = this->view();
    ui::View::animateWithDuration_animations_completion(
        kAnimation,
        [weak, view] {
            auto me = weak.lock();
            if (!me) return;
            // The old position is released before the new one is activated, to avoid a moment with
            // two conflicting constraints. The layout call has to be inside this block, as it is
            // what turns the swap into an animated move.
            me->hiddenConstraint_->setActive(false);
            me->visibleConstraint_->setActive(true);
            view->layoutIfNeeded();
        },
        [weak](bool) {
            if (auto me = weak.lock()) me->upadteScrollSize(false);
        });
}

// ---- Opening and closing ---------------------------------------------------------------------------

void BriskoLayersViewController::showLayersOnView(const ui::ViewRef& host) {
    // Does nothing when a panel is already open or there is no host, so repeated taps do not stack
    // panels.
    if (single() || !host) return;
    auto& h = BriskoLayersHost::current();
    auto& engine = *OstrelServices::current()->engine();
    // The thumbnails are to show the dried paint.
    if (engine.needsDrying()) {
        engine.dry();
        h.displayCanvasNow();
    }
    auto panel = core::make<BriskoLayersViewController>();
    // Stored before the view is loaded, so current() already returns this panel while it is being
    // set up.
    single() = panel;

    panel->willCloseHandler = [](BriskoLayersViewController& p, const core::Value&) {
        std::weak_ptr<BriskoLayersViewController> weak = std::static_pointer_cast<BriskoLayersViewController>(p.self());
        ui::View::animateWithDuration_animations(kAnimation, [weak] {
            if (auto me = weak.lock()) me->fadeOptionBar(1);
        });
    };
    // Undoes the set-up in reverse and drops the owning reference last. The panel survives until
    // this handler returns because close holds a strong reference during the call. The pointer
    // comparison keeps a later panel from being cleared by an earlier one.
    panel->didCloseHandler = [](BriskoLayersViewController& p) {
        if (p.isViewLoaded()) p.view()->removeFromSuperview();
        p.willMoveToParentViewController(nullptr);
        p.removeFromParentViewController();
        if (single().get() == &p) single().reset();
    };

    // The first view() call runs loadView, which creates sizeConstraint_; the setConstant call
    // further down relies on that.
    auto view = panel->view();
    view->setFrame(host->bounds());
    host->addSubview(view);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    panel->sizeConstraint_->setConstant(kWidth);
    // On a phone the panel starts below the top safe area; on a Pad it starts at 0. The inset is
    // cut to a whole number for the format string, so 47.5 gives "V:|-47-[viewForConstraint]|".
    double top = 0;
    if (isPhoneIdiom())
        if (auto w = keyWindow(host)) top = w->safeAreaInsets().top;
    std::map<std::string, std::shared_ptr<ui::LayoutItem>> views{{"viewForConstraint", view}};
    auto cs = LayoutConstraint::constraintsWithVisualFormat_options_metrics_views("H:|[viewForConstraint]|", 0, {}, views);
    auto vs = LayoutConstraint::constraintsWithVisualFormat_options_metrics_views(
        "V:|-" + std::to_string(int(top)) + "-[viewForConstraint]|", 0, {}, views);
    cs.insert(cs.end(), vs.begin(), vs.end());
    LayoutConstraint::activateConstraints(cs);

    if (auto editor = h.editorViewController()) {
        editor->addChildViewController(panel);
        panel->didMoveToParentViewController(editor.get());
    }
    // The host is laid out first because the starting offset is the view's own width; the view
    // then slides from one full width aside back to its place.
    host->layoutIfNeeded();
    view->setTransform(gfx::AffineTransform::translation(view->bounds().size.width, 0));
    std::weak_ptr<BriskoLayersViewController> weak = panel;
    ui::View::animateWithDuration_animations(kAnimation, [weak, view] {
        view->setTransform(gfx::AffineTransform::identity());
        if (auto me = weak.lock()) me->fadeOptionBar(0.2);
    });
    h.enableHelp();
    // Reports the appearance by hand, after the view has been added and laid out, since
    // viewDidAppear measures the bar and the view when it builds the rows.
    panel->beginAppearance(true, true);
    panel->endAppearance();
}

// Sets the opacity of the editor's option bar views: 0.2 while the panel is open and 1 when it
// closes. Null entries in the list are skipped.
void BriskoLayersViewController::fadeOptionBar(double alpha) {
    for (const auto& v : BriskoLayersHost::current().optionBarViews())
        if (v) v->setAlpha(alpha);
}

// Closes in order: will-close handler, save, slide out, did-close handler. It refuses with a
// message while the current layer is hidden; a negative current index skips that test.
void BriskoLayersViewController::close(const core::Value& sender) {
    if (closing_) return;
    auto& w = wrapper();
    if (w.currentLayerIndex() >= 0 && w.isLayerHiddenAtIndex(uint64_t(w.currentLayerIndex()))) {
        invalidAction();
        return;
    }
    // Set only once closing is certain, so a refused attempt can be repeated. From here on further
    // calls return at once, and a size change no longer brings the bar back.
    closing_ = true;
    if (willCloseHandler) willCloseHandler(*this, sender);
    // A null sender closes the panel without saving the drawing.
    if (!sender.isNull()) {
        // A package is saved through the editor, so the drawing becomes the most recent one;
        // a PSD document is left as it is.
        auto files = OstrelFileManager::sharedFileManager();
        auto document = files ? files->currentDocument() : nullptr;
        if (document && document->currentFormat() == 0)
            BriskoLayersHost::current().saveStartingNew_withCompletion(false, nullptr);
    }
    auto view = this->view();
    // Settles pending layout before the swap, so that the animation below carries only the bar's
    // move.
    view->layoutIfNeeded();
    visibleConstraint_->setActive(false);
    hiddenConstraint_->setActive(true);
    std::weak_ptr<BriskoLayersViewController> weak = std::static_pointer_cast<BriskoLayersViewController>(self());
    ui::View::animateWithDuration_animations_completion(
        kAnimation, [view] { view->layoutIfNeeded(); },
        [weak](bool) {
            // This strong reference keeps the panel alive while didCloseHandler releases the
            // static one.
            auto me = weak.lock();
            if (me && me->didCloseHandler) me->didCloseHandler(*me);
        });
}

void BriskoLayersViewController::invalidAction() {
    auto view = viewIfLoaded();
    BriskoLayersHost::current().showFeedback(view ? view->superview() : nullptr, core::localizedString("Invalid Action"),
                                             core::localizedString("The destination layer is hidden or empty."), 1.0);
}

// Shows the help over the editor's view if there is an editor, otherwise over the view that
// contains the panel; the host is null when neither exists.
void BriskoLayersViewController::help(const core::Value&) {
    auto editor = BriskoLayersHost::current().editorViewController();
    auto host = editor ? editor->view() : (viewIfLoaded() ? viewIfLoaded()->superview() : nullptr);
    BriskoLayersHost::current().showOnboardingOnView(host, "Layers");
}

// ---- Rows --------------------------------------------------------------------------------------------

void BriskoLayersViewController::addRow(const ui::ViewRef& row, double y, double height, int64_t index) {
    // The row must be in the content view before the constraints are activated, since "|" in the
    // format strings stands for its superview. Position and height are cut to whole points by the
    // conversion to long.
    contentView_->addSubview(row);
    row->setTranslatesAutoresizingMaskIntoConstraints(false);
    std::map<std::string, std::shared_ptr<ui::LayoutItem>> views{{"view", row}};
    auto h = LayoutConstraint::constraintsWithVisualFormat_options_metrics_views("H:|[view]|", 0, {}, views);
    auto v = LayoutConstraint::constraintsWithVisualFormat_options_metrics_views(
        "V:|-(" + std::to_string(long(y)) + ")-[view(" + std::to_string(long(height)) + ")]", 0, {}, views);
    LayoutConstraint::activateConstraints(h);
    LayoutConstraint::activateConstraints(v);
    // The add row passes -1 and is not recorded. For a layer row, the loop finds the constraint
    // tying its top to the content view, passing over the height constraint, and stores it with
    // its original constant under the row's index.
    if (index < 0) return;
    for (const auto& c : v)
        if (c->firstAttribute() == ui::LayoutAttribute::Top || c->secondAttribute() == ui::LayoutAttribute::Top) {
            auto first = c->firstItem(), second = c->secondItem();
            if (first.get() == contentView_.get() || second.get() == contentView_.get()) {
                layerConstraints_[index] = {c, c->constant()};
                break;
            }
        }
}

// Throws away all rows and builds new ones, so row pointers kept from before are stale afterwards.
// Without thumbnails it starts loading them and scrolls to the top; with them it does neither, and
// a null entry leaves that row's image untouched.
void BriskoLayersViewController::resetButtons(const std::optional<std::vector<gfx::ImageRef>>& thumbnails) {
    if (!contentView_) return;
    // Loops over a copy, because removing a view changes the subview list.
    for (const auto& sub : std::vector(contentView_->subviews())) sub->removeFromSuperview();
    layerButtons_.clear();
    layerConstraints_.clear();

    // The bar may not have been laid out yet, in which case its width is 0 and the constant is
    // used.
    const double W = layerBarView_->bounds().size.width > 0 ? layerBarView_->bounds().size.width : kWidth;
    upadteScrollSize(false);
    auto& w = wrapper();
    const int64_t n = w.numberOfLayers();
    std::vector<double> provisional;
    for (int64_t i = 0; i < n; ++i) {
        auto row = BriskoLayerButton::layerButton();
        if (!row) continue;
        row->setTag(long(i));
        // Positions are first counted upwards from 0 and shifted into the content view below. The
        // push comes after the null check, so entries stay in step with layerButtons_.
        provisional.push_back(-kRowHeight * double(i + 1));
        if (thumbnails && size_t(i) < thumbnails->size() && (*thumbnails)[size_t(i)] && row->imageView())
            row->imageView()->setImage((*thumbnails)[size_t(i)]);
        if (row->LayerName()) row->LayerName()->setText(w.getNameForLayerAtIndex(i));
        if (i == 0) configurePaperButton(row);
        else configureLayerButton(row);
        row->addTarget_action_forControlEvents(self(), "select:", ui::ControlEventTouchUpInside);
        layerButtons_.push_back(row);
        if (i >= 1) {
            row->setIsPaperLayer(false);
        } else {
            if (row->LayerName()) row->LayerName()->setText(core::localizedString("Paper"));
            // getImageFor returns null for "Plain" and for unknown names, so the paper background
            // is used only for a known patterned paper.
            row->setUsePaperBackground(BriskoLayerPaperView::getImageFor(w.PaperPatternName()) != nullptr);
            row->setIsPaperLayer(true);
        }
    }
    if (!thumbnails) {
        std::vector<int64_t> all;
        for (int64_t i = 0; i < n; ++i) all.push_back(i);
        loadInBackground(all);
    }
    auto addRow = BriskoAddLayerButton::addLayerButton();
    if (addRow) {
        localizeViewTree(*addRow);
        addRow->addTarget_action_forControlEvents(self(), "add:", ui::ControlEventTouchUpInside);
    }
    addLayerButton_ = addRow;

    contentHeight_ = kAddRowHeight + kRowHeight * double(n);
    contentView_->setFrame({0, 0, W, contentHeight_});
    if (auto s = scrollView()) {
        s->setContentSize(contentView_->bounds().size);
        if (!thumbnails) s->scrollRectToVisible_animated({0, 0, W, kRowHeight}, false);
    }
    view()->layoutIfNeeded();

    // Stacked from the top: the add row, then the highest layer down to the paper.
    const double shift = kRowHeight * double(n) + kAddRowHeight;
    for (size_t k = 0; k < layerButtons_.size(); ++k)
        this->addRow(layerButtons_[k], provisional[k] + shift, kRowHeight, int64_t(k));
    if (addRow) this->addRow(addRow, -kRowHeight * double(n) - kAddRowHeight + shift, kAddRowHeight, -1);
    view()->layoutIfNeeded();
}

// Makes the bar just tall enough for its rows. With a view 1000 high and 400 needed, the constant
// is -600 and the bar ends at 400; if more is needed than there is, the constant is 0 and the list
// scrolls. roomForOneMore counts one extra row, for the animation in add.
void BriskoLayersViewController::upadteScrollSize(bool roomForOneMore) {
    if (!isViewLoaded() || !scrollViewBottom_) return;
    const double n = double(wrapper().numberOfLayers());
    const double h = header_ ? header_->bounds().size.height : kHeaderHeight;
    const double V = view()->bounds().size.height;
    double needed = kRowHeight * n + kAddRowHeight + h + 1;
    if (roomForOneMore) needed += kRowHeight;
    scrollViewBottom_->setConstant(V - needed > 0 ? -(V - needed) : 0);
    if (auto parent = layerBarView_->superview()) parent->layoutIfNeeded();
}

// ---- Choosing and adding ---------------------------------------------------------------------------

void BriskoLayersViewController::showSelection(int64_t index, bool visible, bool animated) {
    if (index >= 0 && size_t(index) < layerButtons_.size())
        layerButtons_[size_t(index)]->setSelectedVisibility_withAnimation(visible, animated);
}

void BriskoLayersViewController::select(const core::Value& sender) {
    auto row = sender.objectAs<BriskoLayerButton>();
    if (!row) return;
    auto it = std::find(layerButtons_.begin(), layerButtons_.end(), row);
    if (it == layerButtons_.end()) return;
    const int64_t i = int64_t(it - layerButtons_.begin());
    // The paper never becomes the current layer from here: its row loses the highlight and the
    // paper chooser opens, while the wrapper's current layer stays as it was.
    if (i == 0) {
        row->setSelectedVisibility_withAnimation(false, true);
        callLayerPaperView(row);
        return;
    }
    auto& w = wrapper();
    // The old highlight is removed before the current index changes, because that index is what
    // identifies the old row.
    showSelection(w.currentLayerIndex(), false, true);
    if (i >= w.numberOfLayers()) return;
    w.setCurrentLayerIndex(i);
    row->setSelectedVisibility_withAnimation(true, true);
}

// Adds a layer in steps: open a gap, dry the paint, add the layer and rebuild the rows, fade in
// the new row, then select it. Touches are off for the whole window meanwhile, so each way out of
// the chain has to turn them on again.
void BriskoLayersViewController::add(const core::Value&) {
    auto window = keyWindow(viewIfLoaded());
    if (window) window->setUserInteractionEnabled(false);
    upadteScrollSize(true);
    std::weak_ptr<BriskoLayersViewController> weak = std::static_pointer_cast<BriskoLayersViewController>(self());
    const double addY = addLayerButton_ ? addLayerButton_->frame().origin.y : 0;
    ui::View::animateWithDuration_animations_completion(
        kAnimation,
        [weak, addY] {
            auto me = weak.lock();
            if (!me) return;
            for (const auto& row : me->layerButtons_) {
                gfx::Rect f = row->frame();
                // The add row normally sits at 0, so each row moves down by its own height and
                // leaves a gap for the new one. Only frames change, not constraints; resetButtons
                // replaces these rows afterwards.
                f.origin.y += f.size.height - addY;
                row->setFrame(f);
            }
        },
        [weak, window](bool) {
            auto me = weak.lock();
            if (!me) {
                if (window) window->setUserInteractionEnabled(true);
                return;
            }
            me->wrapper().dryIfNeededWithCompletion([weak, window] {
                auto me = weak.lock();
                if (!me) {
                    if (window) window->setUserInteractionEnabled(true);
                    return;
                }
                // Thumbnails are taken before the rebuild discards the rows, and after drying. The
                // null at the end stands for the layer added next, which has no picture yet.
                std::vector<gfx::ImageRef> thumbs = me->collectThumbnails();
                thumbs.push_back(nullptr);
                me->wrapper().addLayer();
                me->resetButtons(thumbs);
                if (me->layerButtons_.empty()) {
                    if (window) window->setUserInteractionEnabled(true);
                    return;
                }
                // The new layer has the highest index, so its row is the last in the list and
                // appears directly under the add row.
                auto top = me->layerButtons_.back();
                top->setAlpha(0);
                ui::View::animateWithDuration_animations_completion(
                    kAnimation, [top] { top->setAlpha(1); },
                    [weak, window](bool) {
                        if (window) window->setUserInteractionEnabled(true);
                        auto me = weak.lock();
                        if (!me) return;
                        auto& w = me->wrapper();
                        // Takes the highlight off the old current layer while the wrapper still
                        // reports it; the new layer is made current on the next line.
                        me->showSelection(w.currentLayerIndex(), false, true);
                        w.setCurrentLayerIndex(int64_t(me->layerButtons_.size()) - 1);
                        auto row = me->layerButtons_.back();
                        ui::View::animateWithDuration_animations(
                            kAnimation, [row] { row->setSelectedVisibility_withAnimation(true, false); });
                    });
            });
        });
}

// ---- Size changes ------------------------------------------------------------------------------------

void BriskoLayersViewController::viewWillTransitionToSize_withTransitionCoordinator(gfx::Size size,
                                                                                    ui::TransitionCoordinator& c) {
    ui::ViewController::viewWillTransitionToSize_withTransitionCoordinator(size, c);
    std::weak_ptr<BriskoLayersViewController> weak = std::static_pointer_cast<BriskoLayersViewController>(self());
    // Run both during and after the transition, so the bar ends up on screen even if the size
    // changes while it is sliding in. Skipped when closing, as close has already swapped the
    // constraints the other way.
    auto keepVisible = [weak] {
        auto me = weak.lock();
        if (!me || me->closing_) return;
        me->hiddenConstraint_->setActive(false);
        me->visibleConstraint_->setActive(true);
    };
    // The reduced layout is chosen from the incoming height, since the view's own bounds may still
    // be the old ones at this point.
    c.animateAlongsideTransition_completion(
        [weak, keepVisible, size](ui::TransitionCoordinator&) {
            keepVisible();
            auto me = weak.lock();
            // On a tablet the dialog keeps its full layout beside the panel.
            if (me && me->currentLayerOptionsView_ && isPhoneIdiom())
                me->currentLayerOptionsView_->changeReduceMode(usesReducedLayout(size.height));
        },
        [keepVisible](ui::TransitionCoordinator&) { keepVisible(); });
}
