// View and layer animations on the manual clock.
#include <cmath>

#include "tests/ui/UITestSupport.h"

using namespace uitest;
using gfx::Point;
using gfx::Rect;

namespace {

// Keeps the finished flag of each completion in the order they come, so a test can check with one
// comparison how often a completion ran and how its animation ended.
struct Completions {
    std::vector<bool> calls;
    // The returned closure holds a bare pointer to this object, so the object must stay in place
    // for as long as a completion may still run.
    std::function<void(bool)> block() {
        return [this](bool finished) { calls.push_back(finished); };
    }
};

// Reads the opacity on screen at the manual clock's current time. View::alpha() gives the model
// value instead, which already holds the end value while a fade runs.
double presentedAlpha(const ui::View& v) { return v.layer()->presentationProperties().opacity; }

}  // namespace

TEST_F(UITest, AnimationSetsTheModelAtOnceAndCompletesOnceAtTheEnd) {
    auto v = ui::View::withFrame(Rect(0, 0, 100, 100));
    window->addSubview(v);
    Completions done;
    ui::View::animateWithDuration_animations_completion(0.25, [&] { v->setAlpha(0); }, done.block());
    EXPECT_EQ(v->alpha(), 0);                          // the model changed at once
    EXPECT_DOUBLE_EQ(presentedAlpha(*v), 1);           // the screen has not moved yet
    ASSERT_NE(v->layer()->animationForKey("opacity"), nullptr);
    runFor(0.125);
    double mid = presentedAlpha(*v);
    // The bounds are wide on purpose: halfway through, the fade must be under way, but the exact
    // value depends on the default curve.
    EXPECT_GT(mid, 0.2);
    EXPECT_LT(mid, 0.8);
    EXPECT_TRUE(done.calls.empty());
    // 0.125 + 0.12 = 0.245 s, just short of the 0.25 s duration; the next 0.01 s takes the clock
    // to 0.255 s, past the end.
    runFor(0.12);
    EXPECT_TRUE(done.calls.empty()) << "completion before the duration";
    runFor(0.01);
    EXPECT_EQ(done.calls, (std::vector<bool>{true}));
    EXPECT_EQ(v->layer()->animationForKey("opacity"), nullptr);
    EXPECT_DOUBLE_EQ(presentedAlpha(*v), 0);
    // A further second shows that the completion isn't called again once the animation is gone.
    runFor(1);
    EXPECT_EQ(done.calls.size(), 1u);
}

TEST_F(UITest, InterruptedAnimationCompletesOnceWithFinishedFalse) {
    auto v = ui::View::withFrame(Rect(0, 0, 100, 100));
    window->addSubview(v);
    Completions first, second;
    // The frame puts the centre at x = 50, so the animation covers 50 to 500 and any x strictly
    // between them means it is under way.
    ui::View::animateWithDuration_animations_completion(1.0, [&] { v->setCenter(Point(500, 50)); }, first.block());
    runFor(0.5);
    double x = v->layer()->presentationProperties().position.x;
    EXPECT_GT(x, 50);
    EXPECT_LT(x, 500);
    // This animates the same property while the first animation has half a second left. It takes
    // the first one's place, which is why the first block reports false.
    ui::View::animateWithDuration_animations_completion(0.25, [&] { v->setCenter(Point(0, 50)); }, second.block());
    // The new animation starts from where the old one was on screen.
    EXPECT_NEAR(v->layer()->presentationProperties().position.x, x, 1e-6);
    // Lets the first block's completion be delivered while the second animation, 0.25 s long,
    // still runs. The 0.2 s below brings it to 0.3 s, past its end.
    runFor(0.1);
    EXPECT_EQ(first.calls, (std::vector<bool>{false}));
    EXPECT_TRUE(second.calls.empty());
    runFor(0.2);
    EXPECT_EQ(first.calls, (std::vector<bool>{false}));
    EXPECT_EQ(second.calls, (std::vector<bool>{true}));
    // Removing an animation early also reports an unfinished end.
    Completions third;
    ui::View::animateWithDuration_animations_completion(1.0, [&] { v->setAlpha(0.5); }, third.block());
    // Half of the contract is the flag, false because the second was not played out; the
    // completion is looked for only after the clock has run on a little.
    v->layer()->removeAllAnimations();
    runFor(0.05);
    EXPECT_EQ(third.calls, (std::vector<bool>{false}));
}

TEST_F(UITest, CompletionNeverRunsBeforeTheNextTurn) {
    auto v = ui::View::withFrame(Rect(0, 0, 10, 10));
    window->addSubview(v);
    // Each case takes the completion as an argument, so the loop can hand it a fresh recorder; the
    // name tells in a failure which case broke.
    struct Case {
        const char* name;
        std::function<void(std::function<void(bool)>)> animate;
    };
    // Four ways to end up with no layer animation at all. The cases share one view and run in
    // order: the first leaves alpha at 0.3, "same value" sets 0.3 again, and the last one changes
    // it to 0.9.
    std::vector<Case> cases = {
        {"duration 0", [&](auto c) { ui::View::animateWithDuration_animations_completion(0, [&] { v->setAlpha(0.3); }, c); }},
        {"nothing animated", [&](auto c) { ui::View::animateWithDuration_animations_completion(0.3, [] {}, c); }},
        {"same value", [&](auto c) { ui::View::animateWithDuration_animations_completion(0.3, [&] { v->setAlpha(v->alpha()); }, c); }},
        {"without animation", [&](auto c) {
             // The change from 0.3 to 0.9 would animate by itself; only the enclosing call keeps
             // the layer free of animations.
             ui::View::performWithoutAnimation([&] {
                 ui::View::animateWithDuration_animations_completion(0.3, [&] { v->setAlpha(0.9); }, c);
             });
         }},
    };
    for (const auto& c : cases) {
        Completions done;
        c.animate(done.block());
        EXPECT_TRUE(done.calls.empty()) << c.name;
        EXPECT_FALSE(v->layer()->hasAnimations()) << c.name;
        // Gives the run loop a turn without moving the clock. The completion arrives then, with
        // true, since nothing was interrupted.
        runFor(0);
        EXPECT_EQ(done.calls, (std::vector<bool>{true})) << c.name;
    }
}

TEST_F(UITest, InheritedDurationIsTheBlocksWhileItRuns) {
    // Neither check expects -1, so a block that never ran would fail the test.
    double inside = -1, nested = -1;
    EXPECT_EQ(ui::View::inheritedAnimationDuration(), 0);
    ui::View::animateWithDuration_animations(0.4, [&] {
        inside = ui::View::inheritedAnimationDuration();
        // The inner call hides the outer 0.4 s: code within it sees 0, as if no animation block
        // were open.
        ui::View::performWithoutAnimation([&] { nested = ui::View::inheritedAnimationDuration(); });
    });
    EXPECT_DOUBLE_EQ(inside, 0.4);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(ui::View::inheritedAnimationDuration(), 0);
}

TEST_F(UITest, GlobalSwitchTurnsAnimationsOff) {
    auto v = ui::View::withFrame(Rect(0, 0, 10, 10));
    window->addSubview(v);
    // The switch is static and not tied to this view, so it has to be turned on again below; the
    // last fade also depends on that.
    ui::View::setAnimationsEnabled(false);
    Completions done;
    ui::View::animateWithDuration_animations_completion(0.5, [&] { v->setAlpha(0); }, done.block());
    EXPECT_FALSE(v->layer()->hasAnimations());
    // With no animation in the way, the presented value equals the model at once.
    EXPECT_DOUBLE_EQ(presentedAlpha(*v), 0);
    runFor(0);
    EXPECT_EQ(done.calls, (std::vector<bool>{true}));
    ui::View::setAnimationsEnabled(true);
    ui::View::animateWithDuration_animations(0.5, [&] { v->setAlpha(1); });
    EXPECT_TRUE(v->layer()->hasAnimations());
}

TEST_F(UITest, PropertyChangesOutsideBlocksDoNotAnimate) {
    auto v = ui::View::withFrame(Rect(0, 0, 10, 10));
    window->addSubview(v);
    v->setAlpha(0.5);
    v->setFrame(Rect(5, 5, 20, 20));
    v->setTransform(gfx::AffineTransform::rotation(1));
    EXPECT_FALSE(v->layer()->hasAnimations());
}

TEST_F(UITest, BoundsAnimationsUseTheSizeAndOriginKeys) {
    auto v = ui::View::withFrame(Rect(0, 0, 10, 10));
    window->addSubview(v);
    // Only the size differs: the origin stays at (0, 0) and adds no key, and resizing the bounds
    // leaves the centre alone, so no position key appears either.
    ui::View::animateWithDuration_animations(0.3, [&] { v->setBounds(Rect(0, 0, 40, 20)); });
    auto keys = v->layer()->animationKeys();
    EXPECT_EQ(keys, (std::vector<std::string>{"bounds.size"}));
    auto anim = std::dynamic_pointer_cast<ui::BasicAnimation>(v->layer()->animationForKey("bounds.size"));
    ASSERT_TRUE(anim);
    EXPECT_DOUBLE_EQ(anim->duration(), 0.3);
    // The start value is the size before the block, 10 x 10. std::get throws if the animation
    // holds another type than a Size.
    EXPECT_EQ(std::get<gfx::Size>(anim->fromValue()), gfx::Size(10, 10));
}

TEST_F(UITest, DelayShowsTheOldValueUntilTheAnimationBegins) {
    auto v = ui::View::withFrame(Rect(0, 0, 10, 10));
    window->addSubview(v);
    Completions done;
    // The duration comes first, then the delay: the fade begins at 0.7 s and ends at 1.0 s.
    ui::View::animateWithDuration_delay_options_animations_completion(0.3, 0.7, ui::ViewAnimationOptionCurveLinear,
                                                                      [&] { v->setAlpha(0); }, done.block());
    runFor(0.6);
    EXPECT_DOUBLE_EQ(presentedAlpha(*v), 1);
    runFor(0.25);  // 0.15 s into a linear 0.3 s fade
    EXPECT_NEAR(presentedAlpha(*v), 0.5, 0.02);
    EXPECT_TRUE(done.calls.empty());
    // 0.6 + 0.25 + 0.2 = 1.05 s, past the end at 1.0 s; the completion waits for delay and
    // duration together.
    runFor(0.2);
    EXPECT_EQ(done.calls, (std::vector<bool>{true}));
}

TEST_F(UITest, AnimatingViewWithoutAllowInteractionGetsNoTouches) {
    // The two views lie apart, x from 0 to 100 and from 200 to 300, so a touch at x = 50 or x =
    // 250 can only be meant for one of them.
    auto plain = core::make<RecordingView>();
    plain->setFrame(Rect(0, 0, 100, 100));
    auto allowed = core::make<RecordingView>();
    allowed->setFrame(Rect(200, 0, 100, 100));
    window->addSubview(plain);
    window->addSubview(allowed);
    ui::View::animateWithDuration_animations(0.5, [&] { plain->setAlpha(0.5); });
    ui::View::animateWithDuration_delay_options_animations_completion(
        0.5, 0, ui::ViewAnimationOptionAllowUserInteraction, [&] { allowed->setAlpha(0.5); }, nullptr);
    EXPECT_TRUE(plain->isAnimatingWithoutInteraction());
    backend->touchDown(1, Point(50, 50));
    backend->touchUp(1, Point(50, 50));
    backend->touchDown(2, Point(250, 50));
    backend->touchUp(2, Point(250, 50));
    EXPECT_TRUE(plain->calls.empty());
    EXPECT_EQ(allowed->calls, (std::vector<std::string>{"began:1", "ended:1"}));
    // Past the 0.5 s duration the view takes touches again with no further call. The touches
    // refused earlier are not delivered late: the list holds just the new one.
    runFor(0.6);
    EXPECT_FALSE(plain->isAnimatingWithoutInteraction());
    backend->touchDown(3, Point(50, 50));
    EXPECT_EQ(plain->calls, (std::vector<std::string>{"began:1"}));
}

TEST_F(UITest, LayoutInsideABlockAnimatesTheNewFrames) {
    // Gives each subview half of its own width, so a change of its bounds shows up in the child's
    // frame only after a layout pass.
    struct Splitter : ui::View {
        void layoutSubviews() override {
            for (const auto& s : subviews()) s->setFrame(Rect(0, 0, bounds().size.width / 2, 10));
        }
    };
    auto v = core::make<Splitter>();
    v->setFrame(Rect(0, 0, 100, 10));
    auto child = ui::View::withFrame(Rect());
    v->addSubview(child);
    window->addSubview(v);
    // Lets the first layout run outside a block, which gives the child its starting frame, 50
    // wide.
    runFor(0);
    EXPECT_EQ(child->frame(), Rect(0, 0, 50, 10));
    // The option makes layout happen inside the block, so the child's new frame is animated too.
    // Its width goes from 50 to 100 and its centre from x = 25 to 50, hence both a size and a
    // position animation.
    ui::View::animateWithDuration_delay_options_animations_completion(
        0.4, 0, ui::ViewAnimationOptionLayoutSubviews, [&] { v->setBounds(Rect(0, 0, 200, 10)); }, nullptr);
    EXPECT_EQ(child->frame(), Rect(0, 0, 100, 10));  // laid out within the block
    EXPECT_NE(child->layer()->animationForKey("bounds.size"), nullptr);
    EXPECT_NE(child->layer()->animationForKey("position"), nullptr);
}

TEST_F(UITest, SpringOvershootsThenSettlesOnTheModelValue) {
    auto v = ui::View::withFrame(Rect(0, 0, 10, 10));
    window->addSubview(v);
    Completions done;
    // The numbers are duration 0.5, delay 0, damping 0.3, initial velocity 1 and no options. The
    // centre travels 100 points, from x = 5 to 105.
    ui::View::animateWithDuration_delay_usingSpringWithDamping_initialSpringVelocity_options_animations_completion(
        0.5, 0, 0.3, 1, 0, [&] { v->setCenter(Point(105, 5)); }, done.block());
    double maxX = 0;
    // Thirty steps of 1/60 s cover the 0.5 s duration; sampling at each step catches the peak,
    // which a single look at the end would miss.
    for (int i = 0; i < 30; ++i) {
        runFor(1.0 / 60);
        maxX = std::max(maxX, v->layer()->presentationProperties().position.x);
    }
    EXPECT_GT(maxX, 110) << "a damping of 0.3 overshoots";
    // Thirty rounded steps may add up to slightly less than 0.5 s, so a little more time makes
    // sure the end is passed.
    runFor(0.1);
    EXPECT_EQ(done.calls, (std::vector<bool>{true}));
    EXPECT_DOUBLE_EQ(v->layer()->presentationProperties().position.x, 105);
}

TEST_F(UITest, TimingFunctionsAndSpringPositions) {
    struct Case {
        ui::MediaTimingFunction f;
        double t, expected;
    };
    std::vector<Case> cases = {
        {ui::MediaTimingFunction::linear(), 0.3, 0.3},
        {ui::MediaTimingFunction::easeInEaseOut(), 0.5, 0.5},
        {ui::MediaTimingFunction::easeIn(), 0, 0},
        {ui::MediaTimingFunction::easeOut(), 1, 1},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.f.evaluate(c.t), c.expected, 1e-6);
    // A quarter of the way in, ease-in lags behind the linear 0.25 and ease-out is ahead of it.
    EXPECT_LT(ui::MediaTimingFunction::easeIn().evaluate(0.25), 0.25);
    EXPECT_GT(ui::MediaTimingFunction::easeOut().evaluate(0.25), 0.25);
    auto critical = ui::SpringAnimation::animationWithKeyPath("opacity");
    // With a mass of 1, critical damping is twice the square root of the stiffness: 2 x 10 = 20.
    // Changing one of the two values alone breaks the checks below or their meaning.
    critical->setStiffness(100);
    critical->setDamping(20);  // critically damped: never passes the target
    for (double t = 0; t < 2; t += 0.01) EXPECT_LE(critical->springPosition(t), 1 + 1e-12);
    EXPECT_NEAR(critical->springPosition(0), 0, 1e-12);
    // Position runs from 0 at the start to 1 at the target; by the settling duration it must be
    // within 0.2 % of it.
    EXPECT_NEAR(critical->springPosition(critical->settlingDuration()), 1, 0.002);
}

TEST_F(UITest, LayerAnimationsByKeyBasicKeyframeAndActions) {
    auto layer = ui::Layer::layer();
    layer->setBounds(Rect(0, 0, 10, 10));
    auto basic = ui::BasicAnimation::animationWithKeyPath("transform.rotation.z");
    basic->setFromValue(0.0);
    basic->setToValue(M_PI);
    basic->setDuration(2);
    basic->setTimingFunction(ui::MediaTimingFunction::linear());
    layer->addAnimation_forKey(basic, "spin");
    basic->setDuration(100);  // the layer keeps its own copy
    // 0.5 s of 2 s is a quarter of the half turn, so π/4. Had the layer shared the object, the
    // duration of 100 would give only π/200.
    runFor(0.5);
    EXPECT_NEAR(layer->presentationProperties().transform.rotationZ(), M_PI / 4, 1e-6);
    // An animation added by hand changes what is presented and leaves the model transform
    // untouched.
    EXPECT_TRUE(layer->transform().isIdentity());
    EXPECT_DOUBLE_EQ(layer->animationForKey("spin")->duration(), 2);

    auto frames = ui::KeyframeAnimation::animationWithKeyPath("opacity");
    frames->setValues({0.0, 1.0, 0.5});
    // Times pair with values by index: opacity reaches 1 at 0.25 s, then falls to 0.5 at 1 s. At
    // 0.625 s it is halfway through that second stretch, so 0.75.
    frames->setKeyTimes({0, 0.25, 1});
    frames->setDuration(1);
    frames->setTimingFunction(ui::MediaTimingFunction::linear());
    layer->addAnimation_forKey(frames, "");  // no key: still runs
    runFor(0.25);
    EXPECT_NEAR(layer->presentationProperties().opacity, 1.0, 1e-6);
    runFor(0.375);
    EXPECT_NEAR(layer->presentationProperties().opacity, 0.75, 1e-6);
    // The keyframes still run but are not listed, having no key. "spin" is 1.125 s into its 2 s.
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"spin"}));

    // Actions: a layer without a delegate runs what its actions dictionary holds.
    auto fade = ui::BasicAnimation::animationWithKeyPath("opacity");
    fade->setDuration(0.4);
    // Setting the opacity now looks up this entry and adds the fade under the key "opacity", with
    // no animation block involved.
    layer->setActions({{"opacity", fade}});
    layer->setOpacity(0.2);
    EXPECT_NE(layer->animationForKey("opacity"), nullptr);
    // Actions are off for the next two changes, so they reach the model without starting an
    // animation. The setting is static and must be undone afterwards.
    ui::Transaction::setDisableActions(true);
    layer->setCornerRadius(3);
    layer->setOpacity(0.1);
    ui::Transaction::setDisableActions(false);
    EXPECT_NE(layer->animationForKey("opacity"), nullptr);  // the earlier one still runs
    EXPECT_DOUBLE_EQ(layer->opacity(), 0.1);
}

TEST_F(UITest, KeyValueSettingOfLayerKeys) {
    auto layer = ui::Layer::layer();
    EXPECT_TRUE(layer->setValueForKey("cornerRadius", 6));
    EXPECT_TRUE(layer->setValueForKey("shadowOpacity", 0.4));
    EXPECT_TRUE(layer->setValueForKey("maskedCorners", 5));
    // This key reaches inside the transform: it sets the angle about z, and valueForKey reads the
    // same angle back.
    EXPECT_TRUE(layer->setValueForKey("transform.rotation.z", M_PI / 4));
    EXPECT_DOUBLE_EQ(layer->cornerRadius(), 6);
    EXPECT_DOUBLE_EQ(layer->shadowOpacity(), 0.4);
    EXPECT_EQ(layer->maskedCorners(), 5u);
    EXPECT_NEAR(layer->valueForKey("transform.rotation.z").realValue(), M_PI / 4, 1e-12);
    // Turning keeps a scale already there.
    layer->setAffineTransform(gfx::AffineTransform::scale(2, 2));
    layer->setValueForKey("transform.rotation.z", M_PI / 2);
    // The scale takes (1, 0) to (2, 0) and the quarter turn takes that to (0, 2). If setting the
    // angle replaced the whole transform, y would be 1.
    gfx::Point p = layer->affineTransform().apply(gfx::Point(1, 0));
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 2, 1e-12);
}
