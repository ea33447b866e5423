// The view animation blocks: property changes inside a block become layer animations.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/ui/CommitLoop.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

// One animation block: its timing, the animations it started, and its completion.
struct AnimationGroup : std::enable_shared_from_this<AnimationGroup> {
    double duration = 0.2;
    double delay = 0;
    unsigned options = 0;
    bool spring = false;
    double damping = 1, velocity = 0;
    std::function<void(bool)> completion;
    // Animations handed out for this group that have not stopped yet. actionForLayer_forKey raises
    // it and GroupMember lowers it.
    int pending = 0;
    bool allFinished = true;
    bool building = true;  // the block is still running
    bool done = false;
    // Views whose blocking count this group raised, each listed once, so that finishIfDone lowers
    // each count exactly once.
    std::vector<std::weak_ptr<View>> blocked;
    std::vector<std::weak_ptr<View>> touched;

    // Called at the end of the block and after each stop; whichever comes last gets through. With
    // two animations pending goes 2, 1, 0, and only the last stop completes the group. The
    // building check keeps an animation that is replaced while the block still runs from
    // completing the group early.
    void finishIfDone() {
        if (building || pending > 0 || done) return;
        done = true;
        for (auto& w : blocked)
            if (auto v = w.lock()) v->removeBlockingAnimation();
        blocked.clear();
        if (completion) {
            auto c = std::move(completion);
            bool finished = allFinished;
            // Deferred so that the caller's code runs neither inside the stop callback nor inside
            // the animate call itself. A block that started no animation also arrives here, with
            // finished = true.
            CommitLoop::shared().defer([c, finished] { c(finished); });
        }
    }
};

// Hears the stop of each animation of a group.
class GroupMember : public AnimationDelegate {
public:
    explicit GroupMember(std::shared_ptr<AnimationGroup> g) : group_(std::move(g)) {}
    void animationDidStop_finished(Animation&, bool finished) override {
        // A second stop of the same animation must not count again, or pending would reach 0 while
        // others still run.
        if (stopped_) return;
        stopped_ = true;
        if (!finished) group_->allFinished = false;
        --group_->pending;
        group_->finishIfDone();
    }

private:
    // A strong reference: once the block has left g_stack, these delegates keep the group alive
    // until its animations stop.
    std::shared_ptr<AnimationGroup> group_;
    bool stopped_ = false;
};

// The blocks being run, innermost last. A nested block therefore uses its own timing and
// completion.
std::vector<std::shared_ptr<AnimationGroup>> g_stack;
bool g_enabled = true;
int g_withoutAnimation = 0;

MediaTimingFunction curveFor(unsigned options) {
    // The curve sits in bits 16 and 17: EaseOut is 2u << 16, which shifts back to 2. EaseInOut is
    // 0 and so falls to the default, as do options without a curve.
    switch ((options >> 16) & 3u) {
    case 1: return MediaTimingFunction::easeIn();
    case 2: return MediaTimingFunction::easeOut();
    case 3: return MediaTimingFunction::linear();
    default: return MediaTimingFunction::easeInEaseOut();
    }
}

bool viewAnimatableKey(const std::string& key) {
    return key == "position" || key == "bounds.origin" || key == "bounds.size" || key == "transform" ||
           key == "opacity" || key == "backgroundColor" || key == "cornerRadius";
}

void runGroup(const std::shared_ptr<AnimationGroup>& g, const std::function<void()>& animations) {
    bool animate = g_enabled && g_withoutAnimation == 0 && g->duration > 0;
    if (!animate) {
        if (animations) animations();
        g->building = false;
        g->finishIfDone();
        return;
    }
    g_stack.push_back(g);
    if (animations) animations();
    if (g->options & ViewAnimationOptionLayoutSubviews) {
        // Runs while the group is still on the stack, so changes made by the layout animate with
        // the block. It walks a copy because those changes can append to touched.
        for (auto& w : std::vector<std::weak_ptr<View>>(g->touched))
            if (auto v = w.lock()) v->layoutIfNeeded();
    }
    g_stack.pop_back();
    g->building = false;
    g->finishIfDone();
}

}  // namespace

std::optional<ActionRef> View::actionForLayer_forKey(Layer& layer, const std::string& key) {
    if (&layer != layer_.get()) return std::nullopt;
    // Tested before the block check, so a shadow path follows a running size animation outside a
    // block too. The bounds size has to be set before the path for that animation to be found.
    if (key == "shadowPath" && layer.shadowPath()) {
        if (auto bounds = std::dynamic_pointer_cast<BasicAnimation>(layer.animationForKey("bounds.size")))
            return ShadowPathAction::actionWithShadowPath_animation(*layer.shadowPath(), *bounds);
    }
    if (g_stack.empty() || !g_enabled || g_withoutAnimation > 0 || !viewAnimatableKey(key))
        return ActionRef();  // views do not animate outside a block
    auto g = g_stack.back();
    std::shared_ptr<BasicAnimation> anim;
    if (g->spring) {
        anim = SpringAnimation::withDampingRatio(key, g->damping, g->velocity, g->duration);
    } else {
        anim = BasicAnimation::animationWithKeyPath(key);
        anim->setDuration(g->duration);
        anim->setTimingFunction(curveFor(g->options));
    }
    // Starts from what is on screen: a fade from 0 to 1 that is reversed at 0.4 goes back from
    // 0.4, without a jump.
    anim->setFromValue(layer.presentationValue(key));
    double now = core::RunLoop::main().now();
    anim->setBeginTime(now + g->delay);
    // The model value is already the final one, so without this fill the view would show its end
    // state during the delay and then jump back.
    anim->setFillMode(FillMode::Backwards);
    anim->setDelegate(std::make_shared<GroupMember>(g));
    ++g->pending;
    auto self = std::static_pointer_cast<View>(shared_from_this());
    auto known = [&](const std::vector<std::weak_ptr<View>>& list) {
        return std::any_of(list.begin(), list.end(), [&](const std::weak_ptr<View>& w) { return w.lock() == self; });
    };
    if (!known(g->touched)) g->touched.push_back(self);
    // One count per view and group, however many of its properties change. Overlapping groups each
    // hold their own.
    if (!(g->options & ViewAnimationOptionAllowUserInteraction) && !known(g->blocked)) {
        g->blocked.push_back(self);
        addBlockingAnimation();
    }
    return anim;
}

void View::animateWithDuration_delay_options_animations_completion(double duration, double delay, unsigned options,
                                                                   const std::function<void()>& animations,
                                                                   std::function<void(bool)> completion) {
    auto g = std::make_shared<AnimationGroup>();
    g->duration = duration;
    g->delay = delay > 0 ? delay : 0;
    g->options = options;
    g->completion = std::move(completion);
    runGroup(g, animations);
}

void View::animateWithDuration_animations_completion(double duration, const std::function<void()>& animations,
                                                     std::function<void(bool)> completion) {
    animateWithDuration_delay_options_animations_completion(duration, 0, 0, animations, std::move(completion));
}

void View::animateWithDuration_animations(double duration, const std::function<void()>& animations) {
    animateWithDuration_delay_options_animations_completion(duration, 0, 0, animations, nullptr);
}

void View::animateWithDuration_delay_usingSpringWithDamping_initialSpringVelocity_options_animations_completion(
    double duration, double delay, double dampingRatio, double velocity, unsigned options,
    const std::function<void()>& animations, std::function<void(bool)> completion) {
    auto g = std::make_shared<AnimationGroup>();
    g->duration = duration;
    g->delay = delay > 0 ? delay : 0;
    g->options = options;
    g->spring = true;
    g->damping = dampingRatio;
    g->velocity = velocity;
    g->completion = std::move(completion);
    runGroup(g, animations);
}

void View::performWithoutAnimation(const std::function<void()>& actions) {
    // A counter, not a flag, so that the end of a nested call does not switch animations back on
    // for the outer one.
    ++g_withoutAnimation;
    if (actions) actions();
    --g_withoutAnimation;
}

double View::inheritedAnimationDuration() {
    if (g_stack.empty() || !g_enabled || g_withoutAnimation > 0) return 0;
    return g_stack.back()->duration;
}

void View::setAnimationsEnabled(bool enabled) { g_enabled = enabled; }
bool View::areAnimationsEnabled() { return g_enabled; }

}  // namespace ui
