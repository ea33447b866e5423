/*
 * Runs a scripted drawing lesson laid over the editor. Once the view has appeared and the editor
 * has saved, the first action goes to a state machine; after that, editor callbacks, notifications
 * and a delayed timer are turned into named actions for it. Several callbacks first check the type
 * or key of the machine's current state, so the same stroke or colour change can count in one step
 * and be ignored in another. The overlay keeps its guide images aligned with the canvas.
 * skipTutorials ends the lesson, undoes the editor settings made for it and lets the editor
 * release the controller.
 */
#include "tutorial/TutorialController.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/OstrelView.h"
#include "canvas/SettingsKeys.h"
#include "editor/model/OstrelColorModel.h"
#include "engine/OstrelEngine.h"
#include "platform/core/Bundle.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/gfx/NamedColors.h"
#include "platform/services/Sound.h"
#include "platform/ui/Touch.h"
#include "tutorial/OstrelHelp.h"
#include "tutorial/OstrelOnboardingView.h"
#include "tutorial/TutorialStates.h"
#include "tutorial/VLMovie.h"

namespace {
// Timer key shared by performActionNextAfterDelay and cancelPendingActionNext; both must use the
// same one or the cancel finds nothing.
constexpr const char* kActionNextRequest = "performActionNext";

// The three zones: captions at the top, captions of the alternate states above the toolbar,
// the hint animations in the middle.
constexpr double kZoneWidth = 460, kZoneHeight = 200, kZoneTop = 70, kHintSide = 260;

// Angles and alpha are computed doubles, so they are compared with a small tolerance instead of
// ==.
bool near(double a, double b) { return std::fabs(a - b) < 1e-6; }
}  // namespace

// ---- TutorialView ---------------------------------------------------------------------------------

ui::ViewRef TutorialView::hitTest_withEvent(gfx::Point p, ui::Event* event) {
    // The overlay covers the editor but must not swallow drawing. Only a hit on the skip button,
    // or on a view inside it, is kept; the walk up the superviews turns a hit on the button's
    // inner views into the button. Anything else gives null, so the touch goes on to the views
    // below.
    auto hit = ui::View::hitTest_withEvent(p, event);
    auto c = controller.lock();
    if (!hit || !c || !c->skipButton) return nullptr;
    for (auto v = hit; v; v = v->superview())
        if (v == c->skipButton) return c->skipButton;
    return nullptr;
}

void TutorialView::layoutSubviews() {
    // Until viewDidLoad has set the back pointer there is nothing to lay out.
    auto c = controller.lock();
    if (!c) return;
    const gfx::Rect b = bounds();
    // At least 20 points stay free on each side: a width of 320 gives w 280 and x 20, a width of
    // 800 gives w 460 and x 170.
    const double w = std::min(kZoneWidth, b.size.width - 40);
    const double x = (b.size.width - w) / 2;
    if (c->viewTutoAnimation) c->viewTutoAnimation->setFrame(gfx::Rect(x, kZoneTop, w, kZoneHeight));
    // The zone's lower edge stays 130 points above the bottom: for a height of 800 it runs from
    // 470 to 670.
    if (c->viewTutoAnimationAltText)
        c->viewTutoAnimationAltText->setFrame(gfx::Rect(x, b.size.height - kZoneHeight - 130, w, kZoneHeight));
    if (c->viewTutoAnimationV)
        c->viewTutoAnimationV->setFrame(gfx::Rect((b.size.width - kHintSide) / 2, (b.size.height - kHintSide) / 2,
                                                  kHintSide, kHintSide));
    if (c->skipButton) {
        const gfx::Size s = c->skipButton->intrinsicContentSize();
        const double bw = std::max(96.0, s.width + 32), bh = std::max(40.0, s.height + 16);
        // Under the top zone, at the trailing edge, clear of the option bar's buttons.
        c->skipButton->setFrame(gfx::Rect(b.size.width - bw - 16, kZoneTop + kZoneHeight + 8, bw, bh));
    }
    for (auto& zone : {c->viewTutoAnimation, c->viewTutoAnimationAltText, c->viewTutoAnimationV}) {
        if (!zone) continue;
        for (auto& v : zone->subviews()) {
            // Pinned to the zone's edges (a pick hint places itself).
            if (zone == c->viewTutoAnimationV && v->tag() == kPlacedHintTag) continue;
            // Captions may carry a scale (see captionStyle), and setting a frame under a transform
            // would distort their size. So bounds and centre are set instead, and the transform is
            // put back.
            const gfx::AffineTransform t = v->transform();
            v->setBounds(gfx::Rect(0, 0, zone->bounds().size.width, zone->bounds().size.height));
            v->setCenter(gfx::Point(zone->bounds().size.width / 2, zone->bounds().size.height / 2));
            v->setTransform(t);
        }
    }
    // A new overlay size also moves the canvas's place within it, so the guides are placed again
    // on every layout pass.
    c->placeCanvasGuides();
}

// ---- TutorialController -----------------------------------------------------------------------------

void TutorialController::registerMethods(core::Methods<TutorialController>& m) {
    // The name must equal the action string that loadView gives the skip button, since the button
    // finds the method by it.
    m.add("skipTutorials:", std::function<core::Value(TutorialController&, const core::Value&)>(
                                [](TutorialController& c, const core::Value&) {
                                    c.skipTutorials();
                                    return core::Value();
                                }));
}

TutorialController::TutorialController() = default;

// Covers a controller released without skipTutorials. After a skip, the states get teardown a
// second time here, so teardown must tolerate being repeated.
TutorialController::~TutorialController() {
    timers_.cancelAll();
    for (auto& s : states_)
        if (auto t = std::dynamic_pointer_cast<ColorTutorialState>(s)) t->teardown();
}

std::shared_ptr<TutorialController> TutorialController::tutorialControllerWithEditor(
    std::shared_ptr<OstrelTutorialEditor> editor) {
    auto c = core::make<TutorialController>();
    c->briskoViewController = std::move(editor);
    return c;
}

// The order of the addSubview calls is the stacking order, with the skip button added last so that
// nothing covers it.
void TutorialController::loadView() {
    auto root = core::make<TutorialView>();
    root->setBackgroundColor(std::nullopt);
    root->setOpaque(false);
    // Makes a clear view that takes no touches and adds it to the root at once, so the order of
    // the calls below also stacks the zones.
    auto zone = [&root] {
        auto z = core::make<ui::View>();
        z->setBackgroundColor(std::nullopt);
        z->setOpaque(false);
        z->setUserInteractionEnabled(false);
        root->addSubview(z);
        return z;
    };
    // The guides lie over the canvas, under the captions.
    imageDrawing = core::make<AnimatedImageView>();
    imageDrawing->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    imageDrawing->setUserInteractionEnabled(false);
    imageDrawing->setHidden(true);
    root->addSubview(imageDrawing);
    eyesContainer = core::make<ui::View>();
    eyesContainer->setBackgroundColor(std::nullopt);
    eyesContainer->setUserInteractionEnabled(false);
    root->addSubview(eyesContainer);
    leftEyeImage = core::make<AnimatedImageView>();
    rightEyeView = core::make<AnimatedImageView>();
    for (auto& eye : {leftEyeImage, rightEyeView}) {
        eye->setContentMode(ui::ViewContentMode::ScaleAspectFit);
        eye->setUserInteractionEnabled(false);
        eyesContainer->addSubview(eye);
    }
    viewTutoAnimationV = zone();
    viewTutoAnimation = zone();
    viewTutoAnimationAltText = zone();

    skipButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    skipButton->setTitle_forState(core::localizedString("Skip"), ui::ControlStateNormal);
    skipButton->setTitleColor_forState(gfx::namedColor("tutorial.skip.text"), ui::ControlStateNormal);
    skipButton->setBackgroundColor(gfx::namedColor("tutorial.skip.background"));
    skipButton->layer()->setCornerRadius(20);
    skipButton->addTarget_action_forControlEvents(shared_from_this(), "skipTutorials:", ui::ControlEventTouchUpInside);
    root->addSubview(skipButton);
    setView(root);
}

// Observers hold the controller weakly, so a notification can't keep it alive. They are registered
// before the tool and colour are set below; the colour and tool handlers return at once while
// there is no machine.
void TutorialController::viewDidLoad() {
    auto root = std::dynamic_pointer_cast<TutorialView>(view());
    if (root) root->controller = std::static_pointer_cast<TutorialController>(shared_from_this());
    std::weak_ptr<TutorialController> weak = std::static_pointer_cast<TutorialController>(shared_from_this());
    auto& center = core::NotificationCenter::defaultCenter();
    for (const char* name : {kOstrelColor0DidUpdate, kOstrelColor1DidUpdate})
        observers_.push_back(center.addObserverForName(name, nullptr, [weak](const core::Notification&) {
            if (auto self = weak.lock()) self->colorDidChange();
        }));
    observers_.push_back(center.addObserverForName(settings::kTool0DidChange, nullptr, [weak](const core::Notification&) {
        if (auto self = weak.lock()) self->toolDidChange();
    }));
    observers_.push_back(center.addObserverForName(settings::kDidUndo, nullptr, [weak](const core::Notification&) {
        if (auto self = weak.lock()) self->didUndo();
    }));
    // Other help is first disabled and then dismissed, so that nothing new can open between the
    // two steps. skipTutorials enables both again.
    OstrelOnboardingView::setDisable(true);
    OstrelHelp::setDisable(true);
    auto& e = editor();
    if (auto store = e.store()) store->setTool0(1);
    e.selectColorCellAtIndex(getIndexForClosestColor(gfx::Color::black()));
    eyesContainer->setHidden(true);
    leftEyeImage->setHidden(true);
    rightEyeView->setHidden(true);
    OstrelOnboardingView::dismissCurrent();
    OstrelHelp::dismissCurrent();
    buildScript();
    isPlayingMovie = false;
    // Stays invisible until the first "ActionNext", when performAction fades it in.
    skipButton->setAlpha(0);
}

void TutorialController::viewDidAppear(bool) {
    // The view can appear more than once, but the script may start only once, and not after it has
    // ended.
    if (started_ || ended_) return;
    started_ = true;
    editor().setCurrentTutorialMode(1);
    std::weak_ptr<TutorialController> weak = std::static_pointer_cast<TutorialController>(shared_from_this());
    // The lesson draws on a new drawing, so it waits for the save to complete. The controller may
    // be gone by then, hence the weak reference.
    editor().saveStartingNew_withCompletion(true, [weak] {
        if (auto self = weak.lock()) self->start();
    });
}

void TutorialController::start() {
    // The user may have skipped while the save was still running; starting now would bring the
    // lesson's settings back after they were undone.
    if (ended_) return;
    performAction("ActionFirst");
    OstrelOnboardingView::dismissCurrent();
    OstrelHelp::dismissCurrent();
    auto& e = editor();
    if (auto wrapper = e.wrapper()) {
        // The script draws in layers 1 and 2 of the new drawing.
        int guard = 0;
        // Takes the larger of the two layer counts and adds until it reaches 3: from 1 layer, two
        // are added. The guard stops after three rounds if the count doesn't grow.
        while (std::max<int64_t>(wrapper->numberOfLayers(), e.engine().getLayerCount()) < 3 && guard++ < 3)
            wrapper->addLayer();
    }
    // Lasts for the whole lesson; skipTutorials allows it again.
    e.setAllowSaveToPhoto(false);
}

// Returns the first state with this key, or null when none has it.
ColorStateRef TutorialController::stateForKey(const std::string& key) const {
    for (auto& s : states_)
        if (s->key() == key) return s;
    return nullptr;
}

// ---- Actions and zones ----------------------------------------------------------------------------

void TutorialController::performAction(const std::string& action) {
    core::log("action call : %s ", action.c_str());
    // An action can lead to skipTutorials, after which the editor lets go of this controller. The
    // extra reference keeps it alive until the lines below have run.
    auto keep = shared_from_this();
    if (machine_) machine_->performAction(action);
    // The alpha test makes the fade run only while the button is still invisible, not on each
    // later "ActionNext".
    if (action == "ActionNext" && skipButton && near(skipButton->alpha(), 0)) {
        auto button = skipButton;
        ui::View::animateWithDuration_animations(0.2, [button] { button->setAlpha(1); });
    }
}

void TutorialController::showView_inZone(const ui::ViewRef& v, const ui::ViewRef& zone) {
    if (!v || !zone) return;
    // Zones are wider than they are tall, or square, so images are fitted instead of stretched.
    if (auto image = std::dynamic_pointer_cast<ui::ImageView>(v)) image->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    zone->addSubview(v);
    // Same rule as in layoutSubviews: size and centre are set without touching the view's own
    // scale.
    const gfx::AffineTransform t = v->transform();
    v->setBounds(gfx::Rect(0, 0, zone->bounds().size.width, zone->bounds().size.height));
    v->setCenter(gfx::Point(zone->bounds().size.width / 2, zone->bounds().size.height / 2));
    v->setTransform(t);
}

void TutorialController::removeAllSubview() {
    for (auto& zone : {viewTutoAnimation, viewTutoAnimationAltText, viewTutoAnimationV}) {
        if (!zone) continue;
        // Works on a copy, because removing a view changes the zone's own list during the loop.
        auto subviews = zone->subviews();
        for (auto& v : subviews) v->removeFromSuperview();
    }
}

// The style is an index into the table, and 4 or more gives null. Each row holds the entry
// animation, its scale, the exit animation and the alternative exit. Style 2 enters at scale 1.5;
// only styles 1 and 3 have an exit that differs from their alternative.
const TutorialCaptionStyle* TutorialController::captionStyle(uint64_t style) {
    static const TutorialCaptionStyle styles[] = {
        {"Grumble_In", 1.0, "Grumble_Out", "Grumble_Out"},
        {"Round1_In", 1.0, "Round1_Out", "Round1_Out_alt"},
        {"Scribble1_In", 1.5, "Scribble1_Out", "Scribble1_Out"},
        {"Square1_In", 1.0, "Square1_Out", "Square1_Out_alt"},
    };
    return style < 4 ? &styles[style] : nullptr;
}

// Null for an unknown style, so callers must check the result.
std::shared_ptr<const AnimatedImage> TutorialController::getInAnimationFor(uint64_t style) {
    auto s = captionStyle(style);
    return s ? AnimatedImage::named(s->in) : nullptr;
}

// An unknown style falls back to 1.0, which leaves the view at its own size.
double TutorialController::getScaleForInAnimationFor(uint64_t style) {
    auto s = captionStyle(style);
    return s ? s->inScale : 1.0;
}

std::shared_ptr<const AnimatedImage> TutorialController::getOutAnimationFor_useAlternative(uint64_t style,
                                                                                          bool alternative) {
    auto s = captionStyle(style);
    return s ? AnimatedImage::named(alternative ? s->outAlternative : s->out) : nullptr;
}

// The timer holds the controller weakly, so a step still waiting doesn't prolong its life;
// skipTutorials and the destructor cancel it as well.
void TutorialController::performActionNextAfterDelay(double delay) {
    std::weak_ptr<TutorialController> weak = std::static_pointer_cast<TutorialController>(shared_from_this());
    timers_.after(delay, kActionNextRequest, [weak] {
        if (auto self = weak.lock()) self->performAction("ActionNext");
    });
}

void TutorialController::cancelPendingActionNext() { timers_.cancel(kActionNextRequest); }

void TutorialController::bringToFront() {
    auto v = viewIfLoaded();
    auto root = briskoViewController ? editor().rootView() : nullptr;
    // Only reorders when the overlay is a direct child of the editor's root view;
    // bringSubviewToFront works on direct children.
    if (v && root && v->superview() == root) root->bringSubviewToFront(v.get());
}

// ---- Canvas geometry --------------------------------------------------------------------------------

gfx::AffineTransform TutorialController::getCurrentTransform() {
    // Maps the canvas's default rectangle onto its current one, as a scale plus a move. With
    // default (0, 0, 1000, 800), current (100, 0, 2000, 1600), scale factor 2 and orientation 0, s
    // and d are 2, ex is -300 and ey is -200, so the move is (300, 200).
    auto canvas = briskoViewController ? editor().canvas() : nullptr;
    if (!canvas) return gfx::AffineTransform::identity();
    const gfx::Rect D = canvas->defaultFrame(), C = canvas->briskoFrame();
    // Guards the divisions below; written as a negated comparison so that NaN is caught too.
    if (!(D.size.width > 0) || !(D.size.height > 0)) return gfx::AffineTransform::identity();
    const double s = C.size.width / D.size.width, d = C.size.height / D.size.height;
    // The move of the canvas's centre, from drawable pixels to points, turned as the canvas is.
    const double k = canvas->contentScaleFactor() > 0 ? canvas->contentScaleFactor() : 1;
    const double ex = (D.origin.x + D.size.width / 2 - (C.origin.x + C.size.width / 2)) / k;
    const double ey = (D.origin.y + D.size.height / 2 - (C.origin.y + C.size.height / 2)) / k;
    double tx = 0, ty = 0;
    // At a quarter turn the axes swap: the same numbers at pi/2 give the move (-200, 300). Any
    // other angle leaves the move at zero and keeps just the scale.
    const double o = orientation;
    if (near(o, 0)) tx = -ex, ty = -ey;
    else if (near(o, std::numbers::pi)) tx = ex, ty = ey;
    else if (near(o, std::numbers::pi / 2)) tx = ey, ty = -ex;
    else if (near(o, -std::numbers::pi / 2)) tx = -ey, ty = ex;
    return gfx::AffineTransform(s, 0, 0, d, tx, ty);
}

void TutorialController::placeCanvasGuides() {
    auto root = viewIfLoaded();
    auto canvas = briskoViewController ? editor().canvas() : nullptr;
    // The canvas's centre is given in its superview's coordinates, so without a superview it can't
    // be converted to the overlay's.
    if (!root || !canvas || !canvas->superview()) return;
    // Over the canvas's own place, as large as its default rectangle.
    const gfx::Rect b = canvas->bounds();
    const gfx::Point c = root->convertPoint_fromView(canvas->center(), canvas->superview().get());
    const gfx::AffineTransform t = getCurrentTransform();
    for (auto& v : {ui::ViewRef(imageDrawing), eyesContainer}) {
        if (!v) continue;
        // The transform is reset first so that bounds and centre are set on an unscaled view, then
        // the canvas's zoom and move are applied around that centre.
        v->setTransform(gfx::AffineTransform::identity());
        v->setBounds(gfx::Rect(0, 0, b.size.width, b.size.height));
        v->setCenter(c);
        v->setTransform(t);
    }
    // The eyes fill the container and move with its transform, so they need none of their own.
    for (auto& eye : {leftEyeImage, rightEyeView})
        if (eye) eye->setFrame(gfx::Rect(0, 0, b.size.width, b.size.height));
}

// Compares squared RGBA distances, which order the same as real distances without a square root.
// For opaque black, a grey of 0.1 scores 0.03 and beats a blue of 0.5 at 0.25. On a tie the lower
// index wins; an empty palette gives 0, so the result isn't always a valid index.
int64_t TutorialController::getIndexForClosestColor(const gfx::Color& color) {
    const auto list = editor().colors();
    const gfx::RGBA want = color.rgbaComponents().value_or(gfx::RGBA{});
    int64_t best = 0;
    double bestDistance = INFINITY;
    for (size_t i = 0; i < list.size(); ++i) {
        const gfx::RGBA c = list[i].rgbaComponents().value_or(gfx::RGBA{});
        const double dr = c.r - want.r, dg = c.g - want.g, db = c.b - want.b, da = c.a - want.a;
        const double distance = dr * dr + dg * dg + db * db + da * da;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int64_t(i);
        }
    }
    return best;
}

void TutorialController::playSound() {
    auto store = OstrelUserDefaults::sharedUserDefaults();
    // Checked on every call, so a change of the setting takes effect at once.
    if (!store || !store->soundsEnabled()) return;
    static services::SystemSoundID sound = 0;
    static bool made = false;
    if (!made) {
        // Set before the lookup, so a missing file is looked for just once; the sound then stays 0
        // and nothing is played.
        made = true;
        if (auto path = core::Bundle::main().pathForResource("onboarding Welcome crop", "aif", "sounds"))
            sound = services::AudioServicesCreateSystemSoundID(*path);
    }
    if (sound) services::AudioServicesPlaySystemSound(sound);
}

// ---- What the editor tells ------------------------------------------------------------------------

bool TutorialController::shouldReceiveTouch(ui::Touch& touch) {
    // Both the tap action and the skip below can make the editor release this controller while the
    // method is still running.
    auto keep = shared_from_this();
    performAction("tap");
    // If the tap itself ended the lesson, the touch belongs to the normal editor again.
    if (ended_) return true;
    if (skipButton && skipButton->superview()) {
        // The button's frame is in its superview's coordinates, so the touch is converted to the
        // same ones before the test.
        const gfx::Point p = touch.locationInView(skipButton->superview().get());
        if (skipButton->frame().contains(p)) {
            skipTutorials();
            return false;
        }
    }
    const int64_t mode = editor().currentTutorialMode();
    // Mode 0 is the one skipTutorials leaves behind; in modes other than these three the touch is
    // refused.
    return mode == 0 || mode == 5 || mode == 6;
}

void TutorialController::viewDidDrawWithStrokeDistance(float distance) {
    core::log("distance %f", distance);
    if (isPlayingMovie || !machine_) return;
    // The shared pointer keeps the old state alive, so eraseLayerAfter can still be read after
    // performAction has moved the machine on.
    auto counter = std::dynamic_pointer_cast<TutorialStateShowDistanceCounter>(machine_->state());
    if (!counter) return;
    // Counts down over successive calls: with 100 to do, calls of 60 and 50 leave 40 and then -10,
    // so the second completes the step. Exactly 0 still counts as incomplete.
    counter->distanceToDo -= distance;
    core::log("distance remaining %f", counter->distanceToDo);
    if (counter->distanceToDo < 0) {
        performAction("ActionDrawComplete");
        auto& e = editor();
        if (counter->eraseLayerAfter) {
            // A negative layerToErase is raised to 0 before the cast, which would otherwise turn
            // it into a huge index.
            e.engine().eraseLayer(unsigned(std::max<int64_t>(layerToErase, 0)), 0);
            if (auto canvas = e.canvas()) canvas->display();
        }
        // The blocks hold the view itself, not the controller, so the fade can finish after the
        // lesson is gone. It ends hidden with alpha 0; showing it again needs both reset.
        if (auto guide = imageDrawing)
            ui::View::animateWithDuration_animations_completion(
                0.5, [guide] { guide->setAlpha(0); }, [guide](bool) { guide->setHidden(true); });
        if (eyesContainer && !eyesContainer->isHidden()) {
            auto container = eyesContainer;
            // One eye goes per completed step: the left while it is visible, then the right. The
            // container is hidden only after the right eye has faded, since hiding it sooner would
            // cut the fade short.
            if (leftEyeImage && !leftEyeImage->isHidden()) {
                auto eye = leftEyeImage;
                ui::View::animateWithDuration_animations_completion(
                    0.5, [eye] { eye->setAlpha(0); }, [eye](bool) { eye->setHidden(true); });
            } else if (rightEyeView && !rightEyeView->isHidden()) {
                auto eye = rightEyeView;
                ui::View::animateWithDuration_animations_completion(
                    0.5, [eye] { eye->setAlpha(0); },
                    [eye, container](bool) {
                        eye->setHidden(true);
                        container->setHidden(true);
                    });
            }
        }
    } else {
        performAction("ActionDrawIncomplete");
    }
}

void TutorialController::viewDidRecognizeZoomGestureWithScale(float scale) {
    // Each gesture sends one zoom-in and one zoom-out action, whatever the current step: 2.5 gives
    // in-success and out-fail, 1.5 gives both fails, and 1.0 gives in-fail and out-success.
    performAction(scale >= 2.0f ? "ActionZoomInSuccess" : "ActionZoomInFail");
    performAction(scale > 1.0f ? "ActionZoomOutFail" : "ActionZoomOutSuccess");
}

void TutorialController::viewDidMoveToFrame(const gfx::Rect& f) {
    auto canvas = editor().canvas();
    if (!canvas) return;
    // The target is a fraction of the space between the default and the current size. With default
    // 1000 x 800, frame 2000 x 1600 and target (0.6, 0.45), the wanted origin is (-600, -360).
    const gfx::Point t = moveTarget();
    const gfx::Rect D = canvas->defaultFrame();
    const double dx = f.origin.x - t.x * (D.size.width - f.size.width);
    const double dy = f.origin.y - t.y * (D.size.height - f.size.height);
    // The tolerance is a tenth of the frame's diagonal, so it grows with the zoom: about 256 for a
    // frame of 2000 x 1600.
    const double w = f.size.width / 10, h = f.size.height / 10;
    if (dx * dx + dy * dy < w * w + h * h) performAction("ActionDragLeftSucess");
}

void TutorialController::viewDidRecognizeMoveGesture() {
    // While the eyes are visible they must follow the canvas during the move itself, without
    // waiting for a layout pass.
    if (eyesContainer && !eyesContainer->isHidden()) placeCanvasGuides();
}

// Runs when a replay ends: strokes count again in viewDidDrawWithStrokeDistance, and the user's
// tool is restored from previousTool.
void TutorialController::viewDidFinishReplay(const std::string&) {
    isPlayingMovie = false;
    OstrelHelp::dismissCurrent();
    auto& e = editor();
    // A default for states that don't play a record; for one that does, its own
    // layerUsedAfterReplay replaces it below.
    if (auto wrapper = e.wrapper()) wrapper->setCurrentLayerIndex(1);
    if (auto store = e.store()) store->setTool0(previousTool);
    if (!machine_) return;
    if (auto record = std::dynamic_pointer_cast<TutorialStateShowTextAndPlayRecord>(machine_->state())) {
        if (record->animationAfter) record->startText();
        if (auto wrapper = e.wrapper()) wrapper->setCurrentLayerIndex(record->layerUsedAfterReplay);
    }
}

namespace {
// Picks the point for the current quarter turn; an angle that matches none gives (0, 0).
gfx::Point targetFor(double o, gfx::Point p0, gfx::Point pPi, gfx::Point pHalf, gfx::Point pMinusHalf) {
    if (near(o, 0)) return p0;
    if (near(o, std::numbers::pi)) return pPi;
    if (near(o, std::numbers::pi / 2)) return pHalf;
    if (near(o, -std::numbers::pi / 2)) return pMinusHalf;
    return {0, 0};
}
}  // namespace

gfx::Point TutorialController::zoomTarget() {
    auto s = machine_ ? machine_->state() : nullptr;
    if (!s || (s->key() != "ZoomIn" && s->key() != "ZoomINfail")) return {0, 0};
    // The four points are one spot seen under each turn. From (x, y) at 0 come (1 - x, 1 - y) at
    // pi, (y, 1 - x) at pi/2 and (1 - y, x) at -pi/2. A change to one means changing all four.
    return targetFor(orientation, {0.3, 0.45}, {0.7, 0.55}, {0.45, 0.7}, {0.55, 0.3});
}

gfx::Point TutorialController::moveTarget() {
    // Outside the drag step the target is (0, 0). The points for the step are turned by the same
    // rule as in zoomTarget.
    auto s = machine_ ? machine_->state() : nullptr;
    if (!s || s->key() != "dragToLeft") return {0, 0};
    return targetFor(orientation, {0.6, 0.45}, {0.4, 0.55}, {0.45, 0.4}, {0.55, 0.6});
}

void TutorialController::colorDidChange() {
    if (!machine_) return;
    auto pick = std::dynamic_pointer_cast<TutorialStatePickColor>(machine_->state());
    if (!pick) return;
    const auto list = editor().colors();
    const gfx::Color current = editor().currentColor();
    // An index outside the palette counts as a wrong colour, so the list is never read out of
    // range.
    const bool expected = pick->colorIndex >= 0 && size_t(pick->colorIndex) < list.size() &&
                          list[size_t(pick->colorIndex)] == current;
    performAction(expected ? "ActionExpectedColorPicked" : "ActionWrongColorPicked");
}

void TutorialController::toolDidChange() {
    if (!machine_) return;
    auto pick = std::dynamic_pointer_cast<TutorialStatePickTool>(machine_->state());
    auto store = editor().store();
    // Unlike a wrong colour, a wrong tool sends no action; the step just goes on waiting.
    if (!pick || !store || store->tool0() != pick->toolIndex) return;
    performAction("ActionExpectedToolPicked");
    // Tool 7 also gets a fixed size and pattern mode, replacing whatever the store held.
    if (pick->toolIndex == 7) {
        store->setSize(4);
        store->setPatternCompositingMode(5);
    }
}

void TutorialController::didUndo() {
    performAction("ActionTapUndoSucess");
    // The action may have ended the lesson, and setting mode 1 then would put the editor back into
    // it.
    if (!ended_) editor().setCurrentTutorialMode(1);
}

// ---- The end ---------------------------------------------------------------------------------------

void TutorialController::skipTutorials() {
    if (ended_) return;
    // Set before anything is taken down, so that a callback fired by the steps below can't start a
    // second teardown.
    ended_ = true;
    auto keep = shared_from_this();
    // Leaves the current state first, while the views, the editor and the other states it may use
    // are still there.
    if (machine_) machine_->setState(nullptr);
    timers_.cancelAll();
    for (auto& s : states_)
        if (auto t = std::dynamic_pointer_cast<ColorTutorialState>(s)) t->teardown();
    // A local reference keeps the editor alive to the end of the method, whatever happens to the
    // member in between.
    auto editorRef = briskoViewController;
    auto& e = *editorRef;
    auto canvas = e.canvas();
    if (canvas && canvas->isReplaying()) canvas->stopReplay();
    isPlayingMovie = false;
    if (canvas) canvas->setMode(OstrelViewModeNormal);
    e.setCurrentTutorialMode(0);
    OstrelOnboardingView::setDisable(false);
    OstrelHelp::setDisable(false);
    if (auto m = movie.lock()) m->cleanMovie();
    // Done before the drawing and layers are reset, so those changes can't come back as lesson
    // actions.
    for (auto& token : observers_) core::NotificationCenter::defaultCenter().removeObserver(token.get());
    observers_.clear();
    removeAllSubview();
    if (auto v = viewIfLoaded()) v->removeFromSuperview();
    e.engine().eraseLayer(0, 0);
    // The layers panel reads the wrapper's list: it keeps one entry per layer the engine holds
    // (the start added layers up to three), so that panel and drawing agree.
    if (auto wrapper = e.wrapper()) {
        // With 3 layers in the engine and 2 in the wrapper the result is 3; it is never below 2.
        const int64_t layers = std::max<int64_t>(2, std::max<int64_t>(e.engine().getLayerCount(), wrapper->numberOfLayers()));
        // Read before the list is configured again, as that may change the selection, and restored
        // only if it still lies within the new count.
        const int64_t current = wrapper->currentLayerIndex();
        wrapper->configureNumberOfLayers(uint64_t(layers));
        if (current >= 0 && current < layers) wrapper->setCurrentLayerIndex(current);
    }
    e.setCurrentTutorialMode(0);
    if (canvas) canvas->setNeedsDisplay();
    e.setAllowSaveToPhoto(true);
    // Last: the editor lets go of this controller.
    e.tutorialDidEnd();
    // The machine is dropped only now, when the editor has been told; the reference held in keep
    // makes this member access valid.
    machine_.reset();
}
