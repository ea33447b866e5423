/*
 * Opens a text box over the canvas that can be moved, turned and resized, and paints its text into
 * the engine's current layer when editing ends. Opening builds a host the size of the canvas, the
 * box inside it, and the text view and corner handle inside the box. These are created together
 * and released together in drop(), so a null box_ means nothing is open. Gestures alter only the
 * box's geometry, which drawBox() replays into the commit's bitmap. Font, colour, orientation and
 * canvas arrive through the Sources callbacks, asked afresh at each use.
 */
#include "canvas/tools/OstrelTextTool.h"

#include <algorithm>
#include <numbers>

#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/tools/OstrelToolCommit.h"
#include "canvas/tools/OstrelToolGestures.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/gfx/Image.h"
#include "platform/ui/RotationGestureRecognizer.h"
#include "uikit/OstrelOrientationManager.h"
#include "services/OstrelServices.h"

OstrelTextTool::Sources OstrelTextTool::Sources::withStore(std::shared_ptr<OstrelUserDefaults> given) {
    // A given store is held weakly: the tool does not keep it alive.
    const bool shared = !given;
    std::weak_ptr<OstrelUserDefaults> weak = given;
    // The flag tells a store that was given and has since died from one that was never given: both
    // lock to null, but only the second may fall back to the shared store.
    auto storeOf = [shared, weak] { return shared ? OstrelUserDefaults::sharedUserDefaults() : weak.lock(); };
    Sources s;
    s.canvas = &OstrelEditorServices::currentToolCanvas;
    s.style = [storeOf] {
        OstrelTextStyle style;
        auto store = storeOf();
        // For the text tool the store's size is the font's point size.
        if (store)
            if (const gfx::FontRef& f = store->currentFont()) style.font = f->withSize(double(store->size()));
        // Without an editor or an active colour the style keeps its default black.
        auto editor = OstrelEditorServices::currentViewController();
        if (std::optional<gfx::Color> c = editor ? editor->activeColor() : std::nullopt) style.color = *c;
        return style;
    };
    s.isCurrentTool = [storeOf] {
        auto store = storeOf();
        // A non-zero currentTool() is the eraser, so tool0() alone is not enough. A store that is
        // gone counts as "not current", and update() then leaves the text as it is.
        return store && !store->currentTool() && store->tool0() == uint64_t(OstrelToolIndexText);
    };
    s.orientation = [] { return int(OstrelOrientationManager::sharedManager()->currentOrientation()); };
    s.dismissColorGrid = [] {
        auto editor = OstrelEditorServices::currentViewController();
        if (editor && editor->isPresentingVuvColor()) editor->dismissVuvColorAnimated(true);
    };
    return s;
}

// These names must match the strings given to addTarget_action. "cornerPan:" leads to
// cornerPanAction(), which unpacks the recogniser, and not to cornerPan(), which takes a plain
// translation.
void OstrelTextTool::registerMethods(core::Methods<OstrelTextTool>& m) {
    m.add("pan:", &OstrelTextTool::pan);
    m.add("rotate:", &OstrelTextTool::rotate);
    m.add("cornerPan:", &OstrelTextTool::cornerPanAction);
}

OstrelTextTool::OstrelTextTool(std::shared_ptr<OstrelEngine> engine, Sources sources)
    : engine_(engineOrServices(std::move(engine))), sources_(std::move(sources)) {}

// Gives the point where the box's top-left corner lands after the turn, so that the turned 280 x
// 100 box is still centred. For orientation 3 on 768 x 1024 the corner is (434, 372): turned a
// quarter, the box reaches left to x 334 and down to y 652, centred on (384, 512).
OstrelTextTool::Placement OstrelTextTool::placement(int orientation, gfx::Size b) {
    const double W = b.width, H = b.height, pi = std::numbers::pi;
    switch (orientation) {
        case 4: return {-pi / 2, {(W - 100) / 2, (H - 280) / 2 + 280}};
        case 3: return {pi / 2, {(W - 100) / 2 + 100, (H - 280) / 2}};
        case 2: return {pi, {(W - 280) / 2 + 280, (H - 100) / 2 + 100}};
        default: return {0, {(W - 280) / 2, (H - 100) / 2}};
    }
}

// The sides are clamped independently: dragging 280 x 100 by (-300, 10) gives 32 x 110.
gfx::Size OstrelTextTool::resizedBox(gfx::Size box, double dx, double dy) {
    return {std::max(box.width + dx, kMinimumSide), std::max(box.height + dy, kMinimumSide)};
}

void OstrelTextTool::beginEditingOnView(const ui::ViewRef& canvas) {
    if (box_) {
        beginEditingOnView(canvas, 1, {});  // re-opening uses neither
        return;
    }
    beginEditingOnView(canvas, sources_.orientation ? sources_.orientation() : 1,
                       sources_.style ? sources_.style() : OstrelTextStyle{});
}

void OstrelTextTool::beginEditingOnView(const ui::ViewRef& canvas, int orientation, const OstrelTextStyle& style) {
    if (!canvas) return;
    if (box_) {
        // An open box keeps its text, place and style; only its host moves, if another canvas is
        // given.
        if (host_->superview() != canvas) canvas->addSubview(host_);
        textView_->becomeFirstResponder();
        return;
    }
    const Placement start = placement(orientation, canvas->bounds().size);

    box_ = core::make<ui::View>();
    box_->setBounds({0, 0, 280, 100});
    box_->layer()->setAnchorPoint({0, 0});
    box_->setCenter(start.topLeft);  // with anchor (0, 0) the position is the top-left corner
    box_->setTransform(gfx::AffineTransform::rotation(start.rotation));
    box_->setBackgroundColor(std::nullopt);
    attachRecognizers();

    host_ = core::make<ui::View>();
    host_->setFrame(canvas->bounds());
    host_->setBackgroundColor(std::nullopt);
    host_->addSubview(box_);
    canvas->addSubview(host_);

    textView_ = core::make<ui::TextView>();
    textView_->setFrame(box_->bounds());
    textView_->setBackgroundColor(std::nullopt);
    textView_->setScrollEnabled(false);
    // The font has to be set before the text is measured below.
    update(style);
    const bool given = hasDefaultText_;
    textView_->setText(given ? defaultText_ : core::localizedString("Type Here"));
    if (given) {
        // Given text keeps the box's width and sets its height, with 1e9 standing for unlimited
        // room. The placeholder keeps the starting height of 100.
        const gfx::Size fit = textView_->sizeThatFits({box_->bounds().size.width, 1e9});
        box_->setBounds({0, 0, box_->bounds().size.width, std::max(fit.height, kMinimumSide)});
        textView_->setFrame(box_->bounds());
    }
    // Selecting everything lets the first typed character replace it.
    textView_->setSelectedRange({0, textView_->text().size()});
    textView_->setTextDelegate(std::static_pointer_cast<OstrelTextTool>(self()));
    box_->addSubview(textView_);
    // The default text serves one opening; the next shows the placeholder unless it is set again.
    defaultText_.clear();
    hasDefaultText_ = false;

    gfx::ImageRef handle = gfx::Image::named("textHandle");
    cornerView_ = core::make<ui::ImageView>();
    cornerView_->setImage(handle);
    cornerView_->setBackgroundColor(std::nullopt);
    cornerView_->setUserInteractionEnabled(true);
    // A missing image still leaves a 30-point area to grab.
    const gfx::Size hs = handle ? handle->size() : gfx::Size{30, 30};
    cornerView_->setBounds({0, 0, hs.width, hs.height});
    placeCorner();
    cornerView_->setHidden(true);
    cornerPan_ = core::make<ui::PanGestureRecognizer>();
    cornerPan_->addTarget_action(self(), "cornerPan:");
    cornerView_->addGestureRecognizer(cornerPan_);
    // Added after the text view so that it lies on top and receives the touches in the corner.
    box_->addSubview(cornerView_);

    // Done last: the delegate is set and the handle exists, so textViewDidBeginEditing() can show
    // it.
    textView_->becomeFirstResponder();
}

// Both recognisers name the tool as delegate, which is what lets them run together. The members
// are kept so that the actions can check who is calling and drop() can detach them.
void OstrelTextTool::attachRecognizers() {
    auto me = std::static_pointer_cast<OstrelTextTool>(self());
    auto pan = core::make<ui::PanGestureRecognizer>();
    pan->addTarget_action(self(), "pan:");
    pan->setDelegate(std::weak_ptr<ui::GestureRecognizerDelegate>(me));
    box_->addGestureRecognizer(pan);
    pan_ = pan;
    auto rotation = core::make<ui::RotationGestureRecognizer>();
    rotation->addTarget_action(self(), "rotate:");
    rotation->setDelegate(std::weak_ptr<ui::GestureRecognizerDelegate>(me));
    box_->addGestureRecognizer(rotation);
    rotation_ = rotation;
}

// Has to follow every change of the box's size. A 30 x 30 handle in a 280 x 100 box sits at (250,
// 70).
void OstrelTextTool::placeCorner() {
    const gfx::Size b = box_->bounds().size, h = cornerView_->bounds().size;
    cornerView_->setFrame({b.width - h.width, b.height - h.height, h.width, h.height});
}

void OstrelTextTool::update() {
    if (sources_.isCurrentTool && sources_.isCurrentTool() && sources_.style) update(sources_.style());
}

void OstrelTextTool::update(const OstrelTextStyle& style) {
    if (!textView_) return;
    textView_->setFont(style.font);
    textView_->setTextColor(style.color);
}

// The box stays open; only the keyboard focus goes, and the handle is hidden with it.
void OstrelTextTool::confirm() {
    if (textView_) textView_->resignFirstResponder();
}

void OstrelTextTool::moveBy(gfx::Point t) {
    if (box_) box_->setCenter(box_->center() + t);
}

// The translation is along the box's own axes, so a turned box still widens along its text. With
// the anchor at the top-left corner, that corner stays put while the opposite one moves.
void OstrelTextTool::cornerPan(gfx::Point t) {
    if (!box_) return;
    const gfx::Rect old = box_->bounds();
    const gfx::Size s = resizedBox(old.size, t.x, t.y);
    box_->setBounds({old.origin.x, old.origin.y, s.width, s.height});
    textView_->setFrame({old.origin.x, old.origin.y, s.width, s.height});
    placeCorner();
}

void OstrelTextTool::pan(const core::Value& r) {
    auto g = r.objectAs<ui::PanGestureRecognizer>();
    if (!g || g != pan_ || !box_) return;
    const ui::View* super = box_->superview().get();
    moveBy(g->translationInView(super));
    // Zeroing makes each report a step. Left alone, totals of 10 and then 15 would move the box by
    // 25.
    g->setTranslation_inView({0, 0}, super);
}

void OstrelTextTool::rotate(const core::Value& v) {
    using S = ui::GestureRecognizerState;
    auto r = v.objectAs<ui::RotationGestureRecognizer>();
    if (!r || r != rotation_ || !box_) return;
    // The anchor moves before the first turn is applied, otherwise the box would swing about its
    // corner.
    if (r->state() == S::Began) toolgestures::moveAnchorToTouch(*box_, *r);
    if (r->state() == S::Began || r->state() == S::Changed || r->state() == S::Ended) {
        box_->setTransform(box_->transform().rotated(r->rotation()));
        r->setRotation(0);
    }
    // Cancelling keeps the turn made so far but must also restore the corner anchor, which
    // resizing relies on.
    if (r->state() == S::Ended || r->state() == S::Cancelled) toolgestures::resetAnchor(*box_);
}

void OstrelTextTool::cornerPanAction(const core::Value& r) {
    auto g = r.objectAs<ui::PanGestureRecognizer>();
    if (!g || g != cornerPan_ || !cornerView_) return;
    const gfx::Point t = g->translationInView(cornerView_.get());
    // Read and cleared before cornerPan() moves the handle, the very view the translation is
    // measured in.
    g->setTranslation_inView({0, 0}, cornerView_.get());
    cornerPan(t);
}

void OstrelTextTool::drawBox(gfx::Context& ctx) const {
    if (!box_ || !textView_) return;
    // Host points to the box's own (its position, anchor and turn), then to the text view's.
    const std::shared_ptr<ui::TextView> tv = textView_;
    toolgestures::drawAsPlaced(ctx, *box_, [tv](gfx::Context& c) {
        const gfx::Rect tf = tv->frame();
        c.translateCTM(tf.origin.x, tf.origin.y);
        c.clipToRect({0, 0, tf.size.width, tf.size.height});
        // drawRect() takes no context, so c is made the current one for the call; push and pop
        // must stay paired.
        gfx::pushContext(&c);
        tv->drawRect(tv->bounds());
        gfx::popContext();
    });
}

// True means that a box was closed, not that it was painted: without a canvas or a document size
// the reason is logged and the box is dropped all the same.
bool OstrelTextTool::endEditing() {
    if (!box_) return false;
    // The canvas's own document size: the one the engine's layers have.
    std::shared_ptr<OstrelToolCanvas> canvas = sources_.canvas ? sources_.canvas() : nullptr;
    return endEditing([this, canvas](gfx::Size hostBounds, const std::function<void(gfx::Context&)>& draw) {
        if (!canvas) {
            core::log("text tool: no canvas to paint the text into");
            return;
        }
        if (!commitOverlayDrawing(*engine_, canvas->documentSize(), hostBounds, draw, 0)) {
            core::log("text tool: the canvas has no document size; the text is not painted");
            return;
        }
        canvas->setNeedsDisplay();
    });
}

bool OstrelTextTool::endEditing(const Commit& commit) {
    if (!box_) return false;
    cornerView_->removeFromSuperview();
    // Focus is given up while the views and the text delegate are still in place, so
    // textViewDidEndEditing() can report it.
    if (textView_->isEditing()) textView_->resignFirstResponder();
    if (commit) {
        const OstrelTextTool* me = this;
        // The routine must be used before commit returns; after drop() it finds no box and draws
        // nothing.
        commit(host_->bounds().size, [me](gfx::Context& ctx) { me->drawBox(ctx); });
    }
    drop();
    return true;
}

void OstrelTextTool::cancelEditing() {
    if (!box_) return;
    if (textView_->isEditing()) textView_->resignFirstResponder();
    drop();
}

// Detaches before releasing: the getters share out the views and recognisers, so they may outlive
// the session and must not call back into the tool. Callers give up focus first, as the text
// delegate is cleared here.
void OstrelTextTool::drop() {
    host_->removeFromSuperview();
    textView_->setTextDelegate(nullptr);
    for (const ui::GestureRecognizerRef& g : {pan_, rotation_})
        if (g) {
            g->removeTarget_action(this, "");
            box_->removeGestureRecognizer(g.get());
        }
    if (cornerPan_) cornerPan_->removeTarget_action(this, "");
    host_.reset();
    box_.reset();
    textView_.reset();
    cornerView_.reset();
    pan_.reset();
    rotation_.reset();
    cornerPan_.reset();
}

void OstrelTextTool::textViewDidBeginEditing(ui::TextView&) {
    if (cornerView_) cornerView_->setHidden(false);
    if (auto d = delegate_.lock()) d->textToolDidBecomeFirstResponder(*this);
}

void OstrelTextTool::textViewDidEndEditing(ui::TextView&) {
    if (cornerView_) cornerView_->setHidden(true);
    if (auto d = delegate_.lock()) d->textToolDidResignFirstResponder(*this);
}

std::optional<bool> OstrelTextTool::textView_shouldChangeTextInRange_replacementText(ui::TextView& view, ui::TextRange,
                                                                                    const std::string& text) {
    // Only a lone line break matches; pasted text with breaks among other characters goes in
    // unchanged.
    if (text == "\n") {
        view.resignFirstResponder();
        return false;
    }
    return true;
}

// Accepts every touch; the question merely serves as the moment to close the colour grid.
std::optional<bool> OstrelTextTool::gestureRecognizer_shouldReceiveTouch(ui::GestureRecognizer&, ui::Touch&) {
    if (sources_.dismissColorGrid) sources_.dismissColorGrid();
    return true;
}

std::optional<bool> OstrelTextTool::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
    ui::GestureRecognizer& a, ui::GestureRecognizer& b) {
    const auto da = a.delegate(), db = b.delegate();
    // True only for the box's own pan and rotation, so two fingers can move and turn at once. The
    // handle's pan has no delegate set here and is left out.
    return da.get() == static_cast<ui::GestureRecognizerDelegate*>(this) && db.get() == da.get();
}
