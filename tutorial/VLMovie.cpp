/*
 * Runs a scripted film built from nested views: a film holds scenes, and a scene holds animations
 * that show an image, a caption or a vector animation. Sequences with a start time are scheduled
 * by playAnimation, while the others wait for a named trigger. A trigger passes from the film to
 * its current scene and on to that scene's animations; when a triggered step ends, its triggerOut
 * goes back through the film, which is how steps chain. Script times are counted in frames and
 * divided by the film's fps. Delayed steps of a film sit in its timers, so cleanMovie can cancel
 * them together.
 */
#include "tutorial/VLMovie.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/NamedColors.h"

namespace {
std::string text(const core::Value& d, const char* key) {
    const core::Value& v = d[key];
    return v.isString() ? v.stringValue() : std::string();
}
// A missing or non-numeric value reads as 0, so a step without a duration ends with no wait. It
// also reads plain factors such as scale and toProgress.
double frames(const core::Value& d, const char* key) {
    const core::Value& v = d[key];
    return v.isNumber() ? v.realValue() : 0;
}
}  // namespace

// ---- VLMovie ----------------------------------------------------------------------------------------

VLMovie::~VLMovie() { timers_.cancelAll(); }

void VLMovie::awakeFromNib() {
    // Cleared first so that a second call doesn't list scenes twice. Subview order becomes the
    // playing order that playNextScene follows.
    scenes.clear();
    for (auto& v : subviews())
        if (auto s = std::dynamic_pointer_cast<VLScene>(v)) scenes.push_back(s);
    fps = 25.0;
}

void VLMovie::playMovie() {
    std::shared_ptr<VLScene> first;
    // The cast result is stored on every pass, so first is null again after a non-scene subview
    // and stays null when there is no scene.
    for (auto& v : subviews())
        if ((first = std::dynamic_pointer_cast<VLScene>(v))) break;
    if (!first) return;
    firstScene_ = first;
    currentScene_ = first;
    playScene(first);
}

// Scenes are switched by alpha alone. A null scene hides all the listed ones and leaves no current
// scene, after which triggers are dropped.
void VLMovie::playScene(const std::shared_ptr<VLScene>& scene) {
    for (auto& s : scenes) s->setAlpha(s == scene ? 1 : 0);
    currentScene_ = scene;
    if (scene) scene->play();
}

void VLMovie::playNextScene() {
    if (!currentScene_) return;
    auto it = std::find(scenes.begin(), scenes.end(), currentScene_);
    // The end test must come before it + 1, which is invalid on an end iterator. On the last scene
    // the film simply stays where it is.
    if (it == scenes.end() || it + 1 == scenes.end()) return;
    playScene(*(it + 1));
}

void VLMovie::playTrigger(const std::string& trigger) {
    if (isKilled || !currentScene_) return;
    currentScene_->playTrigger(trigger);
}

void VLMovie::cleanMovie() {
    // Set before the scenes are cleaned, so a trigger raised from here on is ignored by
    // playTrigger.
    isKilled = true;
    // Nothing scheduled by the film runs after its end.
    timers_.cancelAll();
    for (auto& v : subviews())
        if (auto s = std::dynamic_pointer_cast<VLScene>(v)) s->cleanScene();
}

// ---- VLScene ----------------------------------------------------------------------------------------

std::vector<std::shared_ptr<VLAnimation>> VLScene::animations() const {
    // Built afresh as a separate list on each call, so callers can loop over it while subviews are
    // added or removed.
    std::vector<std::shared_ptr<VLAnimation>> out;
    for (auto& v : subviews())
        if (auto a = std::dynamic_pointer_cast<VLAnimation>(v)) out.push_back(a);
    return out;
}

void VLScene::playTrigger(const std::string& trigger) {
    // Holds the scene alive while listeners run, since they may drop the last other reference to
    // it. The animations get the trigger before the film moves on to the next scene.
    auto keep = shared_from_this();
    for (auto& a : animations()) a->playTrigger(trigger);
    if (!nextSceneTrigger.empty() && nextSceneTrigger == trigger)
        if (auto m = movie()) m->playNextScene();
}

void VLScene::cleanScene() {
    // The empty id clears the views without marking a sequence as stopped.
    for (auto& a : animations()) a->remove("");
}

// ---- VLAnimation --------------------------------------------------------------------------------------

VLAnimation::VLAnimation() = default;

void VLAnimation::postInit() {
    ui::View::postInit();
    setBackgroundColor(std::nullopt);
    animatedImage = core::make<AnimatedImageView>();
    animatedImage->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    addSubview(animatedImage);
    animatedLabel = core::make<ui::Label>();
    // Starts transparent because playText brings the caption in by animating alpha to 1.
    animatedLabel->setAlpha(0);
    animatedLabel->setNumberOfLines(0);
    animatedLabel->setTextAlignment(gfx::TextAlignment::Center);
    addSubview(animatedLabel);
    setNeedsLayout();
}

void VLAnimation::layoutSubviews() {
    const gfx::Rect b = bounds();
    if (animatedImage) animatedImage->setFrame(b);
    // The inset applies on both sides: a width of 100 with an inset of 10 leaves 80. The clamp
    // keeps the size from going negative when the insets exceed the bounds.
    if (animatedLabel)
        animatedLabel->setFrame(gfx::Rect(b.origin.x + textInset.width, b.origin.y + textInset.height,
                                          std::max(0.0, b.size.width - 2 * textInset.width),
                                          std::max(0.0, b.size.height - 2 * textInset.height)));
}

std::shared_ptr<VLMovie> VLAnimation::movie() const {
    auto s = scene();
    return s ? s->movie() : nullptr;
}

double VLAnimation::fps() const {
    auto m = movie();
    // The fallback to 25 also keeps a zero or negative rate out of the divisions that turn frames
    // into seconds.
    return m && m->fps > 0 ? m->fps : 25.0;
}

void VLAnimation::later(double seconds, std::function<void()> fn) {
    auto m = movie();
    if (!m) {
        // Not in a film: the step belongs to nobody that can cancel it; run it on the next turn
        // only while this view lives.
        std::weak_ptr<VLAnimation> weak = std::static_pointer_cast<VLAnimation>(shared_from_this());
        core::RunLoop::main().scheduleTimer(seconds > 0 ? seconds : 0, false, [weak, fn](core::Timer&) {
            if (weak.lock()) fn();
        });
        return;
    }
    m->timers().after(seconds, "", std::move(fn));
}

// Sorts an entry by its keys: one with start goes to the timed list, the rest to the triggered
// list. For example, id "a" with triggerIn "go" gets triggerOut "aOut"; a following entry "b" with
// no triggerIn then gets "aOut" as its trigger, so it plays when "a" ends.
void VLAnimation::addSequence(const core::Value& sequence) {
    if (!sequence.isDictionary()) return;
    if (sequence.contains("start")) {
        sequences.mutableArray().push_back(sequence);
        return;
    }
    const core::Value& in = sequence["triggerIn"];
    auto withDefaults = [this](core::Value copy) {
        auto& d = copy.mutableDictionary();
        if (!copy.contains("triggerOut") && copy.contains("sequenceId"))
            d["triggerOut"] = copy["sequenceId"].stringValue() + "Out";
        return copy;
    };
    if (in.isString() || in.isNull()) {
        core::Value copy = sequence;
        auto& d = copy.mutableDictionary();
        if (!copy.contains("triggerIn") && copy.contains("sequenceId")) {
            if (!lastTriggerOut.empty()) d["triggerIn"] = lastTriggerOut;
        }
        copy = withDefaults(std::move(copy));
        // Only this branch moves the chain forward. Timed entries and entries with an array of
        // triggers leave lastTriggerOut as it was.
        if (copy.contains("triggerOut")) lastTriggerOut = copy["triggerOut"].stringValue();
        triggers.mutableArray().push_back(std::move(copy));
        return;
    }
    if (in.isArray()) {
        // One copy is stored per trigger, so matching elsewhere only has to compare a single
        // string.
        for (const auto& t : in.arrayValue()) {
            core::Value copy = sequence;
            copy.mutableDictionary()["triggerIn"] = t;
            triggers.mutableArray().push_back(withDefaults(std::move(copy)));
        }
    }
}

// The handler gets true each time the trigger reaches this animation, even when no sequence here
// responds to it.
void VLAnimation::addListenerToTrigger_completionHandler(const std::string& trigger, std::function<void(bool)> handler) {
    listeners.push_back({trigger, std::move(handler)});
}

void VLAnimation::playAnimation() {
    std::weak_ptr<VLAnimation> weak = std::static_pointer_cast<VLAnimation>(shared_from_this());
    for (const auto& s : sequences.arrayValue()) {
        if (!s.contains("start")) continue;
        // Start times count from this call: start 50 at 25 fps plays after 2 seconds. No end is
        // scheduled for these entries, so they send no triggerOut.
        later(frames(s, "start") / fps(), [weak, s] {
            if (auto self = weak.lock()) self->playAnimationNow(s);
        });
    }
}

bool VLAnimation::respondsToTrigger(const std::string& trigger) const {
    for (const auto& s : triggers.arrayValue())
        if (text(s, "triggerIn") == trigger) return true;
    return false;
}

void VLAnimation::callbackListenersForTrigger(const std::string& trigger) {
    // Loops over a copy because a handler may add a listener, which could reallocate the vector
    // during the loop.
    auto copy = listeners;
    for (auto& l : copy)
        if (l.triggerIn == trigger && l.listener) l.listener(true);
}

void VLAnimation::playTrigger(const std::string& trigger) {
    callbackListenersForTrigger(trigger);
    std::weak_ptr<VLAnimation> weak = std::static_pointer_cast<VLAnimation>(shared_from_this());
    // A copy, since starting a step calls the delegate, which may add sequences to this animation.
    const core::Array list = triggers.isArray() ? triggers.arrayValue() : core::Array();
    for (const auto& s : list) {
        if (text(s, "triggerIn") != trigger) continue;
        const double D = frames(s, "duration") / fps();
        auto end = [weak, s] {
            auto self = weak.lock();
            if (!self) return;
            self->isPlaying = false;
            // Sent through the film rather than to this view, so it reaches all animations of
            // whichever scene is current when the step ends.
            if (auto m = self->movie()) m->playTrigger(text(s, "triggerOut"));
        };
        if (s.contains("delay")) {
            // The duration is counted from the delayed start, not from the trigger: delay 25 and
            // duration 50 at 25 fps start at 1 second and end at 3.
            later(frames(s, "delay") / fps(), [weak, s, D, end] {
                auto self = weak.lock();
                if (!self) return;
                self->playAnimationNow(s);
                self->later(D, end);
            });
        } else {
            playAnimationNow(s);
            later(D, end);
        }
    }
}

void VLAnimation::playAnimationNow(const core::Value& s) {
    if (!s.isDictionary()) return;
    const std::string id = text(s, "sequenceId");
    const double now = core::RunLoop::main().now();
    if (!id.empty()) {
        // Drops a repeat of the latest id within 0.3 seconds of its last accepted start. A dropped
        // call doesn't renew that time, so starts at 0, 0.2 and 0.35 play the first and third.
        // Entries without an id are not filtered.
        if (id == lastSequenceId && now - lastSequenceStart < 0.3) return;
        core::log("sequenceId : %s", id.c_str());
        lastSequenceId = id;
        lastSequenceStart = now;
    }
    isPlaying = true;
    auto sc = scene();
    if (sc) {
        bool exclusive = false;
        // Membership must be known before anything is hidden: a member shows itself and hides the
        // other members, while a non-member leaves the group untouched.
        for (auto& w : sc->exclusiveAnimations)
            if (w.lock().get() == this) exclusive = true;
        if (exclusive)
            for (auto& w : sc->exclusiveAnimations)
                if (auto a = w.lock()) a->setHidden(a.get() != this);
    }
    if (!id.empty()) {
        sequenceId = id;
        if (sc) sc->sequenceId = id;
    }
    if (auto m = movie())
        if (auto d = m->delegate.lock())
            if (!sequenceId.empty()) d->animationDidStart(sequenceId);
    // An unknown type shows nothing, but the bookkeeping above has been done and a triggered step
    // still reaches its end.
    const std::string type = text(s, "type");
    if (type == "animation") playAnimation(s);
    else if (type == "pause") playPause(s);
    else if (type == "text") playText(s);
    else if (type == "ae") playAfterEffect_isFirstTime(s, true);
    else if (type == "remove") remove("");
}

void VLAnimation::playAnimation(const core::Value& s) {
    animatedImage->setAnimatedImage(AnimatedImage::named(text(s, "asset")));
    // Read after the new image is set, as the default is that image's own frame count: 50 frames
    // at 25 fps last 2 seconds.
    const double n = s.contains("duration") ? frames(s, "duration") : double(animatedImage->frameCount());
    animatedImage->setDuration(n / fps());
    animatedImage->startAnimating();
}

std::vector<std::shared_ptr<VectorAnimationView>> VLAnimation::vectorAnimations() const {
    std::vector<std::shared_ptr<VectorAnimationView>> out;
    for (auto& v : subviews())
        if (auto a = std::dynamic_pointer_cast<VectorAnimationView>(v)) out.push_back(a);
    return out;
}

void VLAnimation::playAfterEffect_isFirstTime(const core::Value& s, bool) {
    const std::string id = text(s, "sequenceId");
    // Checked on repeats too, so a loop ends once its id has been passed to remove.
    if (!id.empty() && std::find(stoppedSequences.begin(), stoppedSequences.end(), id) != stoppedSequences.end()) return;
    // At most one vector animation is kept here; a new play or repeat replaces the previous view.
    for (auto& v : vectorAnimations()) v->removeFromSuperview();
    auto view = VectorAnimationView::named(text(s, "asset"));
    view->setFrame(bounds());
    if (s.contains("scale")) {
        const double k = frames(s, "scale");
        view->setTransform(gfx::AffineTransform::scale(k, k));
    }
    addSubview(view);
    const double to = s.contains("toProgress") ? frames(s, "toProgress") : 1.0;
    std::weak_ptr<VLAnimation> weak = std::static_pointer_cast<VLAnimation>(shared_from_this());
    // The view is a child of this animation, so a strong capture in its completion could form a
    // cycle. A play that didn't finish is not repeated.
    view->playToProgress_completion(to, [weak, s](bool finished) {
        auto self = weak.lock();
        if (!self || !finished || !s.contains("repeatAfter")) return;
        // repeatAfter is the pause between the end of one play and the start of the next; 25 at 25
        // fps waits 1 second.
        self->later(frames(s, "repeatAfter") / self->fps(), [weak, s] {
            if (auto self = weak.lock()) self->playAfterEffect_isFirstTime(s, false);
        });
    });
}

void VLAnimation::playText(const core::Value& s) {
    if (!s.contains("textColor")) animatedLabel->setTextColor(gfx::namedColor("tutorial.caption.text"));
    const double d = frames(s, "duration") / fps();
    const double fin = frames(s, "fxInDuration") / fps();
    const double fout = frames(s, "fxOutDuration") / fps();
    auto label = animatedLabel;
    if (text(s, "fxIn") == "fadeIn") {
        label->setText(text(s, "text"));
        ui::View::animateWithDuration_animations(fin, [label] { label->setAlpha(1); });
    }
    if (text(s, "fxOut") == "fadeOut") {
        core::log("playText : %1.1f", fin);
        // Started when it is due (a delayed animation would hide the fade-in at once).
        later(std::max(0.0, d - fout), [label, fout] {
            ui::View::animateWithDuration_animations(fout, [label] { label->setAlpha(0); });
        });
    }
}

void VLAnimation::remove(const std::string& id) {
    // A non-empty id is remembered, and playAfterEffect_isFirstTime refuses it from then on.
    // Whatever the id, the image, caption and vector views are all cleared.
    if (!id.empty()) stoppedSequences.push_back(id);
    if (animatedImage) animatedImage->setAnimatedImage(nullptr);
    if (animatedLabel) animatedLabel->setText("");
    for (auto& v : vectorAnimations()) {
        v->stop();
        v->removeFromSuperview();
    }
}
