// The scene player on the manual clock: sequences chained by triggers, frame-based times, the
// 0.3 s repeat guard, scene changes, and a film that runs nothing after cleanMovie. And the
// tutorial's animations as the app loads them: a vector animation frame rendered by rlottie,
// a frame animation's playing flag.
#include <algorithm>
#include <cmath>

#include "tests/tutorial/TutorialTestSupport.h"
#include "tutorial/AnimatedImageView.h"
#include "tutorial/VLMovie.h"
#include "tutorial/VectorAnimationView.h"

namespace tutorialtest {
namespace {

// Drives a film of two scenes, one animation in each, and checks when sequences start, what they
// fire and what shows. The fixture builds the view tree, wakes the movie and keeps the first
// scene's animation; tests can add sequences to it, play the movie or send triggers, then advance
// the clock with runFor. Ids reported to the delegate gather in started, triggers with their times
// in heard. The later tests check image views without a film.
class RecordingDelegate : public VLMovieDelegate {
public:
    std::vector<std::string> started;
    void animationDidStart(const std::string& id) override { started.push_back(id); }
};

class ScenePlayer : public TutorialTest {
protected:
    void SetUp() override {
        TutorialTest::SetUp();
        movie = core::make<VLMovie>();
        movie->setFrame(root->bounds());
        root->addSubview(movie);
        for (int i = 0; i < 2; ++i) {
            auto scene = core::make<VLScene>();
            scene->setFrame(movie->bounds());
            movie->addSubview(scene);
            auto a = core::make<VLAnimation>();
            a->setFrame(gfx::Rect(0, 0, 300, 200));
            scene->addSubview(a);
        }
        // Called by hand as no nib is loaded, and only once the tree is complete; scenes and
        // animations are read after it.
        movie->awakeFromNib();
        delegate = std::make_shared<RecordingDelegate>();
        movie->delegate = delegate;
        anim = movie->scenes[0]->animations()[0];
    }
    void TearDown() override {
        movie.reset();
        anim.reset();
        TutorialTest::TearDown();
    }
    // Records when the trigger reaches the first scene's animation.
    void listen(const std::string& trigger) {
        anim->addListenerToTrigger_completionHandler(trigger, [this, trigger](bool) { heard.push_back({trigger, now()}); });
    }
    static core::Value seq(core::Dictionary d) { return core::Value(std::move(d)); }

    std::shared_ptr<VLMovie> movie;
    std::shared_ptr<VLAnimation> anim;
    std::shared_ptr<RecordingDelegate> delegate;
    // One entry per firing, in order of arrival, so a repeated trigger shows up twice.
    std::vector<std::pair<std::string, double>> heard;
};

TEST_F(ScenePlayer, SequencesChainByTriggersInFrameTime) {
    // "a" starts on "start" and lasts 25 frames (1 s); "b" follows without a trigger of its own,
    // waits 50 frames (2 s) and lasts 25; its end fires "bOut".
    anim->addSequence(seq({{"sequenceId", "a"}, {"triggerIn", "start"}, {"type", "pause"}, {"duration", 25}}));
    anim->addSequence(seq({{"sequenceId", "b"}, {"type", "pause"}, {"delay", 50}, {"duration", 25}}));
    ASSERT_EQ(anim->triggers.count(), 2u);
    // A sequence's trigger-out defaults to its id plus "Out", and one without a trigger-in takes
    // the trigger-out before it, so b waits for "aOut".
    EXPECT_EQ(anim->triggers[0]["triggerOut"].stringValue(), "aOut");
    EXPECT_EQ(anim->triggers[1]["triggerIn"].stringValue(), "aOut");
    EXPECT_EQ(anim->triggers[1]["triggerOut"].stringValue(), "bOut");
    listen("aOut");
    listen("bOut");
    const double t0 = now();
    movie->playMovie();
    runFor(5);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NEAR(heard[0].second - t0, 1.0, 0.02);
    // b counts from the end of a: 25 / 25 + 50 / 25 + 25 / 25 = 4 s after the start.
    EXPECT_NEAR(heard[1].second - t0, 1.0 + 2.0 + 1.0, 0.02);
    EXPECT_EQ(delegate->started, std::vector<std::string>({"a", "b"}));
    EXPECT_TRUE(anim->respondsToTrigger("aOut"));
    // bOut has a listener but starts no sequence, and a listener alone does not make the animation
    // respond.
    EXPECT_FALSE(anim->respondsToTrigger("bOut"));
}

TEST_F(ScenePlayer, ArrayTriggersStartOneCopyEachAndTimedSequencesIgnoreTriggers) {
    anim->addSequence(seq({{"sequenceId", "last"}, {"triggerIn", "x"}, {"type", "pause"}}));
    anim->addSequence(seq({{"sequenceId", "both"}, {"triggerIn", core::Array{"p", "q"}}, {"type", "pause"}}));
    EXPECT_EQ(anim->lastTriggerOut, "lastOut") << "an array of triggers leaves the chain as it was";
    ASSERT_EQ(anim->triggers.count(), 3u);
    EXPECT_EQ(anim->triggers[1]["triggerIn"].stringValue(), "p");
    EXPECT_EQ(anim->triggers[2]["triggerIn"].stringValue(), "q");
    // A start frame puts it in sequences, the timed list, instead of triggers, so its "x" adds no
    // fourth entry.
    anim->addSequence(seq({{"sequenceId", "timed"}, {"start", 50}, {"type", "pause"}, {"triggerIn", "x"}}));
    EXPECT_EQ(anim->sequences.count(), 1u);
    EXPECT_EQ(anim->triggers.count(), 3u);
    const double t0 = now();
    anim->playAnimation();
    double startedAt = 0;
    // Returns as soon as the sequence is current, so now() gives its start: 50 / 25 = 2 s. If it
    // never started, the 3 s limit would end the wait and fail the time check.
    core::RunLoop::main().runUntil([&] { return anim->sequenceId == "timed"; }, 3);
    startedAt = now();
    EXPECT_NEAR(startedAt - t0, 2.0, 0.02);
}

TEST_F(ScenePlayer, ASecondStartWithinThreeTenthsIsIgnoredButItsEndStillFires) {
    anim->addSequence(seq({{"sequenceId", "s"}, {"triggerIn", "go"}, {"type", "pause"}, {"duration", 25}}));
    listen("sOut");
    movie->playMovie();
    movie->playTrigger("go");
    runFor(0.2);
    movie->playTrigger("go");  // 0.2 s later: ignored by the guard
    // Covers both ends: the first go starts s, which ends at 1 s, and the ignored one at 0.2 s
    // still leads to an sOut of its own.
    runFor(3);
    EXPECT_EQ(delegate->started, std::vector<std::string>({"s"}));
    EXPECT_EQ(heard.size(), 2u) << "both ends fire their trigger-out";
    movie->playTrigger("go");  // long after: starts again
    EXPECT_EQ(delegate->started.size(), 2u);
}

TEST_F(ScenePlayer, ScenesChangeOnTheirTriggerAndTheLastSceneStays) {
    movie->scenes[0]->nextSceneTrigger = "next";
    movie->playMovie();
    EXPECT_EQ(movie->getCurrentScene(), movie->scenes[0]);
    // The scenes share one frame, so alpha decides which is seen; the change swaps the two values
    // within the playTrigger call.
    EXPECT_EQ(movie->scenes[1]->alpha(), 0);
    movie->playTrigger("next");
    EXPECT_EQ(movie->getCurrentScene(), movie->scenes[1]);
    EXPECT_EQ(movie->scenes[0]->alpha(), 0);
    EXPECT_EQ(movie->scenes[1]->alpha(), 1);
    // With no third scene to go to, the call neither empties the film nor wraps round.
    movie->playNextScene();
    EXPECT_EQ(movie->getCurrentScene(), movie->scenes[1]);
}

TEST_F(ScenePlayer, NothingOfTheFilmRunsAfterCleanMovie) {
    anim->addSequence(seq({{"sequenceId", "a"}, {"triggerIn", "start"}, {"type", "pause"}, {"duration", 25}}));
    anim->addSequence(seq({{"sequenceId", "b"}, {"type", "text"}, {"delay", 25}, {"duration", 25}, {"text", "Hello"},
                           {"fxIn", "fadeIn"}}));
    anim->addSequence(seq({{"sequenceId", "t"}, {"start", 25}, {"type", "pause"}}));
    listen("aOut");
    movie->playMovie();
    anim->playAnimation();
    // Stops halfway through a with work due on both paths: a would end and t start at 25 / 25 = 1
    // s, and b would show its text at 1 + 1 = 2 s.
    runFor(0.5);
    movie->cleanMovie();
    EXPECT_TRUE(movie->isKilled);
    // Checked before time moves on: cleanMovie itself has to empty the timers, not leave them to
    // run out.
    EXPECT_EQ(movie->timers().pendingCount(), 0u);
    runFor(5);
    EXPECT_TRUE(heard.empty()) << "the end of a sequence fired after the film ended";
    EXPECT_EQ(delegate->started, std::vector<std::string>({"a"}));
    EXPECT_EQ(anim->animatedLabel->text(), "");
    // Over 5 s have passed, so it is the ended film and not the repeat guard that refuses this
    // trigger.
    movie->playTrigger("start");
    EXPECT_EQ(delegate->started.size(), 1u);
}

TEST_F(ScenePlayer, CaptionsShowOnlyWithAFadeIn) {
    anim->addSequence(seq({{"sequenceId", "plain"}, {"triggerIn", "p"}, {"type", "text"}, {"text", "Quiet"}}));
    anim->addSequence(seq({{"sequenceId", "fade"}, {"triggerIn", "f"}, {"type", "text"}, {"text", "Hello"},
                           {"fxIn", "fadeIn"}, {"fxInDuration", 5}, {"fxOut", "fadeOut"}, {"fxOutDuration", 5},
                           {"duration", 50}}));
    movie->playMovie();
    movie->playTrigger("p");
    EXPECT_EQ(anim->animatedLabel->text(), "");
    movie->playTrigger("f");
    EXPECT_EQ(anim->animatedLabel->text(), "Hello");
    // As shown on screen: faded in over 5 frames, out over the last 5 of its 50.
    auto shown = [&] { return anim->animatedLabel->layer()->presentationProperties().opacity; };
    // The fade-in lasts 5 / 25 = 0.2 s and the fade-out runs from (50 - 5) / 25 = 1.8 s to 2 s.
    // The looks at 0.5, 1.7 and 2.2 s fall outside both.
    runFor(0.5);
    EXPECT_NEAR(shown(), 1, 0.01);
    runFor(1.2);
    EXPECT_NEAR(shown(), 1, 0.01);
    runFor(0.5);
    EXPECT_NEAR(shown(), 0, 0.01);
}

TEST_F(ScenePlayer, VectorAnimationsRepeatUntilRemoved) {
    // 1000 frames are 40 s, which keeps the sequence's own end out of the way: a replay here comes
    // from repeatAfter.
    anim->addSequence(seq({{"sequenceId", "tap"}, {"triggerIn", "go"}, {"type", "ae"}, {"asset", "Tap"},
                           {"repeatAfter", 25}, {"duration", 1000}}));
    movie->playMovie();
    movie->playTrigger("go");
    ASSERT_EQ(anim->vectorAnimations().size(), 1u);
    auto first = anim->vectorAnimations()[0];
    ASSERT_TRUE(first->isLoaded());
    const double length = double(first->totalFrame()) / first->frameRate();
    // One full play, 25 / 25 = 1 s of rest and 0.1 s to be past the restart. The count stays 1, as
    // the new view replaces the old.
    runFor(length + 1.1);
    ASSERT_EQ(anim->vectorAnimations().size(), 1u);
    EXPECT_NE(anim->vectorAnimations()[0], first) << "replayed in a fresh view after 25 frames";
    anim->remove("tap");
    EXPECT_TRUE(anim->vectorAnimations().empty());
    runFor(length + 2);
    EXPECT_TRUE(anim->vectorAnimations().empty());
}

// ---- The animations the tutorial loads ----------------------------------------------------------

// Alpha of the pixel at (x, y) of a premultiplied RGBA buffer.
int alphaAt(const gfx::PixelBuffer& p, int x, int y) { return p.row(y)[size_t(x) * 4 + 3]; }

TEST_F(TutorialTest, AVectorAnimationFrameHasPixelsWhereItsShapeIs) {
    // A hand-written animation: one white disc of 40 at (30, 30) on a 100 x 100 stage.
    const std::string json = R"({"v":"5.5.2","fr":25,"ip":0,"op":10,"w":100,"h":100,"layers":[{"ty":4,"ind":1,
      "ks":{"p":{"a":0,"k":[30,30,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]},"r":{"a":0,"k":0},
      "o":{"a":0,"k":100}},"ip":0,"op":10,"st":0,"shapes":[{"ty":"el","p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[40,40]}},
      {"ty":"fl","c":{"a":0,"k":[1,1,1,1]},"o":{"a":0,"k":100}}]}]})";
    auto v = VectorAnimationView::withJSON(json, "disc");
    ASSERT_TRUE(v->isLoaded());
    EXPECT_EQ(v->totalFrame(), 10u);
    // At the stage's own size a pixel is one unit. The disc, 20 in radius, spans 10 to 50 both
    // ways, so (30, 12) lies inside it and (30, 5) outside.
    auto image = v->renderFrame(0, 100, 100);
    ASSERT_TRUE(image);
    const gfx::PixelBuffer& p = image->pixels();
    EXPECT_EQ(alphaAt(p, 30, 30), 255);
    EXPECT_EQ(p.row(30)[30 * 4], 255);  // white, red first
    EXPECT_EQ(alphaAt(p, 30, 12), 255);
    EXPECT_EQ(alphaAt(p, 30, 5), 0);
    EXPECT_EQ(alphaAt(p, 80, 80), 0);

    // Each of the tutorial's hints loads and draws a fingertip somewhere.
    for (const char* name : {"Tap", "Pinch_In", "Pinch_Out", "drag left.json", "swipe up", "Tap_Fingers"}) {
        auto hint = VectorAnimationView::named(name);
        ASSERT_TRUE(hint->isLoaded()) << name;
        auto frame = hint->renderFrame(hint->totalFrame() / 2, 130, 130);
        ASSERT_TRUE(frame) << name;
        // Counts nearly solid pixels, so a hint that loads but draws nothing ends at 0 and fails.
        int opaque = 0;
        const auto& px = frame->pixels();
        for (int y = 0; y < px.height; ++y)
            for (int x = 0; x < px.width; ++x) opaque += alphaAt(px, x, y) > 200;
        EXPECT_GT(opaque, 100) << name;
    }
    // A name that cannot be loaded still gives a view; isLoaded tells the failure.
    EXPECT_FALSE(VectorAnimationView::named("no such hint")->isLoaded());
    EXPECT_FALSE(VectorAnimationView::named("../../etc/passwd")->isLoaded());
}

TEST_F(TutorialTest, AVectorAnimationPlaysToItsProgressOnTheClock) {
    auto hint = VectorAnimationView::named("Tap");
    ASSERT_TRUE(hint->isLoaded());
    int done = 0;
    hint->playToProgress_completion(0.5, [&](bool finished) { done += finished; });
    // Progress spans the steps between frames, one fewer than the frames: 51 frames at 25 a second
    // would give 50 * 0.5 / 25 = 1 s and stop on frame 25. The runs look 0.1 s before and after.
    const double half = double(hint->totalFrame() - 1) * 0.5 / hint->frameRate();
    runFor(half - 0.1);
    EXPECT_EQ(done, 0);
    runFor(0.2);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(hint->currentFrame(), size_t(std::lround(0.5 * double(hint->totalFrame() - 1))));
}

TEST_F(TutorialTest, AFrameAnimationReportsItsPlayingFlag) {
    auto v = AnimatedImageView::named("Round1_In");
    ASSERT_GT(v->frameCount(), 1u);
    std::vector<bool> flags;
    v->addPlayingObserver([&](bool p) { flags.push_back(p); });
    v->setLoopCount(1);
    v->startAnimating();
    EXPECT_TRUE(v->isPlaying());
    runFor(double(v->frameCount()) / AnimatedImage::kFramesPerSecond + 0.1);
    EXPECT_FALSE(v->isPlaying());
    // One call per change of the flag: none when the observer is added, none for each frame.
    EXPECT_EQ(flags, std::vector<bool>({true, false}));
    EXPECT_EQ(v->currentFrame(), v->frameCount() - 1) << "the last frame stays";
    // Endless loops play until stopped.
    v->setLoopCount(0);
    v->startAnimating();
    runFor(5);
    EXPECT_TRUE(v->isPlaying());
    v->stopAnimating();
    EXPECT_FALSE(v->isPlaying());
    EXPECT_EQ(AnimatedImageView::named("No such animation")->frameCount(), 0u);
}

TEST_F(TutorialTest, StillPicturesAreDrawnUpright) {
    // The smile guide: its dots lie in the lower half of its picture, and so on the screen.
    auto img = gfx::Image::named("smile");
    ASSERT_TRUE(img);
    auto v = core::make<AnimatedImageView>();
    v->setImage(img);
    const double W = img->size().width / 2, H = img->size().height / 2;
    v->setFrame(gfx::Rect(0, 0, W, H));
    root->setBackgroundColor(gfx::Color::white(1));
    root->addSubview(v);
    runFor(0.1);
    const gfx::PixelBuffer f = backend->renderFrame();
    const double scale = double(f.width) / window->bounds().size.width;
    double upper = 0, lower = 0;
    for (int y = 0; y < int(H * scale); ++y)
        for (int x = 0; x < int(W * scale); ++x) {
            const uint8_t* p = f.row(y) + size_t(x) * 4;
            // Distance from white: 765 is 3 * 255, so the white background adds 0 and a black
            // pixel 765.
            const double ink = 765 - (p[0] + p[1] + p[2]);
            (y < H * scale / 2 ? upper : lower) += ink;
        }
    // Upside down, the ink would be in upper. A blank picture fails too, as 0 is not above 1.
    EXPECT_GT(lower, 10 * upper + 1);
}

}  // namespace
}  // namespace tutorialtest
