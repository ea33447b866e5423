/*
 * These tests cover a button that repaints its pictures with a tint, clicks on a tap and can
 * withhold a touch, and a radio group built from such buttons. For tints, pictures and colours are
 * recorded first and setup then paints from the recordings, so the pixels are compared with values
 * computed here independently. For touches and groups, fixtures place buttons at fixed spots, send
 * simulated touches and count or log what arrives. Sound switch, sound log and layout registry are
 * shared by the process, so they are cleared, reset or guarded.
 */
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/services/Sound.h"
#include "platform/ui/LayoutRegistry.h"
#include "tests/uikit/UIKitTestSupport.h"
#include "uikit/DrawingGorvyButton.h"

using gfx::Rect;
using Pair = DrawingGorvyButton::ImagePair;

namespace {

using uikittest::UIKitTest;

// Unpremultiplied components 0..1 of one source pixel.
struct Rgba {
    // Kept unpremultiplied so that the expected tints can be computed from plain colour and alpha;
    // the conversion to stored bytes happens in picture().
    double r, g, b, a;
};

// A 4 x 4 picture, different in every corner so that a flip or a turn shows: opaque colours,
// fully transparent pixels and (row 3) half-transparent ones.
const std::array<std::array<Rgba, 4>, 4> kPicture = {{
    {{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 0}}},
    {{{1, 1, 1, 1}, {0, 0, 0, 1}, {1, 1, 0, 1}, {0, 0, 0, 0}}},
    {{{0, 0, 0, 0}, {0.2, 0.4, 0.6, 1}, {0, 0, 0, 0}, {0.8, 0.2, 0.4, 1}}},
    {{{1, 0, 0, 0.5}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 1, 0.5}}},
}};

// Scale and orientation are merely attached; the stored pixels are the same for each combination,
// which lets one table of expected pixels serve all of them.
gfx::ImageRef picture(double scale, gfx::Orientation orientation) {
    gfx::PixelBuffer px = gfx::PixelBuffer::make(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const Rgba& c = kPicture[size_t(y)][size_t(x)];
            uint8_t* p = px.pixel(x, y);
            // Colour is multiplied by alpha before rounding. Half-transparent red gives 1 * 0.5 *
            // 255 = 127.5, stored as 128, with the same 128 as alpha.
            p[0] = uint8_t(std::lround(c.r * c.a * 255));
            p[1] = uint8_t(std::lround(c.g * c.a * 255));
            p[2] = uint8_t(std::lround(c.b * c.a * 255));
            p[3] = uint8_t(std::lround(c.a * 255));
        }
    return gfx::Image::make(std::move(px), scale, orientation);
}

// Premultiplied bytes expected for a tint over one source pixel, or nullopt where the result
// depends on how partial coverage is composited (type 1 over half-transparent pixels).
std::optional<std::array<double, 4>> expectedTint(int type, const Rgba& src, const Rgba& tint) {
    // Transparent pixels come first because they stay empty for both types. For type 0 and half
    // alpha, a tint component of 0.6 becomes 0.6 * 0.5 * 255 = 76.5.
    if (src.a == 0) return std::array<double, 4>{0, 0, 0, 0};
    if (type == 0)  // the tint through the picture's alpha
        return std::array<double, 4>{tint.r * src.a * 255, tint.g * src.a * 255, tint.b * src.a * 255, src.a * 255};
    if (src.a < 1) return std::nullopt;
    // Luminosity over white leaves the picture's luminance as a grey; screen then lightens it
    // by the tint: 1 - (1 - grey)(1 - tint).
    const double grey = 0.3 * src.r + 0.59 * src.g + 0.11 * src.b;
    // A red pixel has grey 0.3; with a tint component of 0.2 the result is (1 - 0.7 * 0.8) * 255 =
    // 112.2. The lighter of the two inputs is a lower bound, so a tint component of 1 gives 255
    // for any grey.
    auto screen = [&](double t) { return (1 - (1 - grey) * (1 - t)) * 255; };
    return std::array<double, 4>{screen(tint.r), screen(tint.g), screen(tint.b), 255};
}

// The assertions end this helper alone, so a wrong size is reported once before pixels outside the
// picture could be read, and the caller continues.
void expectPixels(const gfx::ImageRef& out, int type, const Rgba& tint) {
    ASSERT_TRUE(out);
    ASSERT_EQ(out->pixelWidth(), 4);
    ASSERT_EQ(out->pixelHeight(), 4);
    const gfx::PixelBuffer& px = out->pixels();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            auto want = expectedTint(type, kPicture[size_t(y)][size_t(x)], tint);
            if (!want) continue;
            const uint8_t* p = px.pixel(x, y);
            // The expected values are fractions and the stored ones whole bytes, so 1.5 leaves
            // room for rounding: 76.5 accepts 75 to 78.
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(p[i], (*want)[size_t(i)], 1.5) << "type " << type << " pixel " << x << "," << y << " byte " << i;
        }
}

gfx::Color color(const Rgba& c) { return gfx::Color::rgba(c.r, c.g, c.b, c.a); }

TEST_F(UIKitTest, TintTypesPaintComputedPixels) {
    // The two tints differ in all three colour components, so a state painted with the other one's
    // tint fails.
    const Rgba normalTint{0.2, 0.6, 1, 1}, highlightedTint{1, 0.5, 0, 1};
    for (int type : {0, 1}) {
        SCOPED_TRACE("type " + std::to_string(type));
        auto b = DrawingGorvyButton::buttonWithType(ui::ButtonType::System);
        b->setFrame(Rect(0, 0, 40, 40));
        const auto source = picture(2, gfx::Orientation::Down);
        b->setImage_forState(source, ui::ControlStateNormal);
        // Foreground and background start from the same picture, but tinting is switched on for
        // the foreground alone. The background thus shows what setup does without a tint.
        b->setBackgroundImage_forState(source, ui::ControlStateNormal);
        b->setType(type);
        b->setTint(color(normalTint));
        b->setTint_forState(color(highlightedTint), ui::ControlStateHighlighted);
        // The second argument is the state index, 0 for normal and 1 for highlighted, the same
        // index that recordedImage takes.
        b->useForegroundTint_forState(true, 0);
        b->useForegroundTint_forState(true, 1);
        // Painting happens here, so the pictures, type, tints and switches above have to be set
        // before it.
        b->setup();

        // Setup turns the platform's own highlight dimming off, which would otherwise darken the
        // tinted picture again. An untouched button still has it on, as the next test checks.
        EXPECT_FALSE(b->adjustsImageWhenHighlighted());
        EXPECT_EQ(b->imageView()->contentMode(), ui::ViewContentMode::ScaleAspectFill);
        auto normal = b->imageForState(ui::ControlStateNormal);
        auto highlighted = b->imageForState(ui::ControlStateHighlighted);
        ASSERT_TRUE(normal && highlighted);
        // These compare image identity: setup must make new images, not hand back or overwrite the
        // recorded one.
        EXPECT_NE(normal, source);
        EXPECT_NE(highlighted, normal);  // the highlighted state got its own picture
        expectPixels(normal, type, normalTint);
        expectPixels(highlighted, type, highlightedTint);
        // The picture keeps the recorded scale and orientation.
        EXPECT_EQ(normal->scale(), 2);
        EXPECT_EQ(normal->orientation(), gfx::Orientation::Down);
        // The untinted background is redrawn as it was.
        auto background = b->backgroundImageForState(ui::ControlStateNormal);
        ASSERT_TRUE(background);
        EXPECT_NE(background, source);
        EXPECT_EQ(background->pixels().bytes, source->pixels().bytes);
        // The recorded pictures are still the originals: a second setup paints the same.
        EXPECT_EQ(b->recordedImage(Pair::Foreground, 0), source);
        b->setup();
        EXPECT_EQ(b->imageForState(ui::ControlStateNormal)->pixels().bytes, normal->pixels().bytes);
    }
}

TEST_F(UIKitTest, TintWithoutPictureFillsTheBoundsAndOtherTypesPaintNothing) {
    struct Case {
        int type;
        // Type 0 fills with the tint. Type 2 has no painting rule, yet an image of the full size
        // is still set, fully transparent.
        std::array<int, 4> pixel;
    };
    for (const Case& c : {Case{0, {0, 255, 0, 255}}, Case{2, {0, 0, 0, 0}}}) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        auto b = core::make<DrawingGorvyButton>();
        // With no picture the bounds give the size, one pixel per point, so the image is expected
        // to be 3 by 2.
        b->setFrame(Rect(0, 0, 3, 2));
        b->setType(c.type);
        b->setTint_forState(gfx::Color::rgba(0, 1, 0), ui::ControlStateNormal);
        b->useForegroundTint_forState(true, 0);
        b->setup();
        auto out = b->imageForState(ui::ControlStateNormal);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->pixelWidth(), 3);
        EXPECT_EQ(out->pixelHeight(), 2);
        // This is the corner farthest from the origin, so a fill that stops short would miss it.
        const uint8_t* p = out->pixels().pixel(2, 1);
        EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), c.pixel);
        // No tint for the highlighted state: nothing set there.
        EXPECT_EQ(b->imageForState(ui::ControlStateHighlighted), out);  // the platform's fallback
    }
    // Without any tint, or with empty bounds and no picture, setup leaves the button alone.
    auto plain = core::make<DrawingGorvyButton>();
    // This button has bounds and the switch but no tint, so setup has nothing to paint with.
    plain->setFrame(Rect(0, 0, 10, 10));
    plain->useForegroundTint_forState(true, 0);
    plain->setup();
    EXPECT_EQ(plain->imageForState(ui::ControlStateNormal), nullptr);
    EXPECT_TRUE(plain->adjustsImageWhenHighlighted());
    // This one has a tint but neither a frame nor a picture, so there is no size to paint.
    auto empty = core::make<DrawingGorvyButton>();
    empty->setTint(gfx::Color::red());
    empty->useForegroundTint_forState(true, 0);
    empty->setup();
    EXPECT_EQ(empty->imageForState(ui::ControlStateNormal), nullptr);
}

TEST_F(UIKitTest, GorvyButtonRecordsPicturesPerState) {
    // The pictures share their pixels and are told apart by pointer in the checks below.
    auto a = picture(1, gfx::Orientation::Up), h = picture(2, gfx::Orientation::Left), n = picture(3, gfx::Orientation::Up);
    auto b = core::make<DrawingGorvyButton>();
    b->setImage_forState(a, ui::ControlStateNormal);
    EXPECT_EQ(b->recordedImage(Pair::Foreground, 0), a);
    EXPECT_EQ(b->recordedImage(Pair::Foreground, 1), a);  // follows the normal picture
    b->setImage_forState(h, ui::ControlStateHighlighted);
    // Set after the highlighted picture on purpose of order: once that state has its own, a new
    // normal picture must not replace it.
    b->setImage_forState(n, ui::ControlStateNormal);
    EXPECT_EQ(b->recordedImage(Pair::Foreground, 0), n);
    EXPECT_EQ(b->recordedImage(Pair::Foreground, 1), h);  // its own picture stays
    b->setImage_forState(a, ui::ControlStateSelected);  // other states record nothing
    EXPECT_EQ(b->recordedImage(Pair::Foreground, 0), n);
    EXPECT_EQ(b->imageForState(ui::ControlStateSelected), a);
    EXPECT_EQ(b->recordedImage(Pair::Background, 0), nullptr);

    // Set through the platform's interface, the picture is recorded all the same.
    std::shared_ptr<ui::Button> asButton = b;
    asButton->setBackgroundImage_forState(h, ui::ControlStateNormal);
    EXPECT_EQ(b->recordedImage(Pair::Background, 0), h);

    // From a layout: a missing highlighted picture is the normal one.
    if (!ui::LayoutRegistry::hasLayout("TestGorvyButton"))
        ui::LayoutRegistry::registerLayout("TestGorvyButton", [](ui::LayoutBuilder& lb) {
            // The class is found by its name and returned as the base type, so the layout code
            // needs no knowledge of it. The registry outlives the test, hence the check above
            // before registering the name, for instance when tests are repeated.
            auto button = lb.makeNamed<ui::Button>("DrawingGorvyButton");
            button->setImage_forState(picture(2, gfx::Orientation::Right), ui::ControlStateNormal);
            button->setBackgroundImage_forState(picture(1, gfx::Orientation::Up), ui::ControlStateHighlighted);
            lb.topLevel(button);
        });
    auto objects = ui::LayoutRegistry::instantiateLayout_withOwner("TestGorvyButton", nullptr);
    ASSERT_EQ(objects.size(), 1u);
    auto made = std::dynamic_pointer_cast<DrawingGorvyButton>(objects.front());
    // The cast succeeds only if the named class was really built, not a plain button.
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->recordedImage(Pair::Foreground, 0));
    EXPECT_EQ(made->recordedImage(Pair::Foreground, 1), made->recordedImage(Pair::Foreground, 0));
    EXPECT_EQ(made->recordedImage(Pair::Background, 0), nullptr);
    // The fallback runs one way: a highlighted picture does not stand in for a missing normal one.
    EXPECT_TRUE(made->recordedImage(Pair::Background, 1));
    // The recorded orientation and scale wrap the tinted picture.
    made->setTint(gfx::Color::red());
    made->useForegroundTint_forState(true, 1);
    made->setup();
    auto out = made->imageForState(ui::ControlStateHighlighted);
    // The layout set no highlighted foreground, so these are the normal picture's orientation and
    // scale.
    EXPECT_EQ(out->orientation(), gfx::Orientation::Right);
    EXPECT_EQ(out->scale(), 2);
}

// ---- touches ------------------------------------------------------------------------------

class GorvyTouchTest : public UIKitTest {
protected:
    // The base class comes first because the window is used below. The sound log is shared and may
    // hold clicks from earlier tests, so it is emptied before counting. Up and down actions are
    // plain counters on one target.
    void SetUp() override {
        UIKitTest::SetUp();
        services::SoundLog::shared().clear();
        DrawingGorvyButton::enableSound(true);
        button = core::make<DrawingGorvyButton>();
        button->setFrame(Rect(10, 10, 80, 40));
        window->addSubview(button);
        target->setInstanceMethod("up:", [this](const core::Value&) {
            ++ups;
            return core::Value();
        });
        target->setInstanceMethod("down:", [this](const core::Value&) {
            ++downs;
            return core::Value();
        });
        button->addTarget_action_forControlEvents(target, "up:", ui::ControlEventTouchUpInside);
        button->addTarget_action_forControlEvents(target, "down:", ui::ControlEventTouchDown);
    }
    void TearDown() override {
        // The switch belongs to the class, not to the button, so it would stay on for later tests.
        DrawingGorvyButton::enableSound(false);
        UIKitTest::TearDown();
    }
    // Other sounds may be in the log, so entries are counted by file; each comparison adds 0 or 1.
    size_t clicks() const {
        size_t n = 0;
        for (const auto& e : services::SoundLog::shared().entries()) n += e.file == "clic03.aiff";
        return n;
    }
    // The point (50, 30) is the centre of the frame at (10, 10) sized 80 by 40. The callback runs
    // after the touch down has been handled and before the up, which is where a test can change
    // the button in mid-touch.
    void tap(const std::function<void()>& duringTouch = nullptr) {
        backend->touchDown(1, {50, 30});
        runFor(0.05);
        if (duringTouch) duringTouch();
        backend->touchUp(1, {50, 30});
        runFor(0.05);
    }
    std::shared_ptr<DrawingGorvyButton> button;
    std::shared_ptr<core::Object> target = core::make<core::Object>();
    int ups = 0, downs = 0;
};

TEST_F(GorvyTouchTest, TapClicksOnlyWithSoundOn) {
    // Without a player a silent tap would say nothing about the switch, so the test ends here in
    // that case.
    ASSERT_TRUE(DrawingGorvyButton::sharedPlayer());
    tap();
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(clicks(), 1u);
    DrawingGorvyButton::enableSound(false);
    tap();
    // The action still goes out with the sound off; the click count is what stays at 1.
    EXPECT_EQ(ups, 2);
    EXPECT_EQ(clicks(), 1u);
}

TEST_F(GorvyTouchTest, InteractionSwitchedOffDuringATouchWithholdsTouchUpInsideOnce) {
    // A second target and an action sent up the responder chain are withheld too.
    auto other = core::make<core::Object>();
    int otherUps = 0;
    other->setInstanceMethod("up:", [&](const core::Value&) {
        ++otherUps;
        return core::Value();
    });
    button->addTarget_action_forControlEvents(other, "up:", ui::ControlEventTouchUpInside);
    tap([&] {
        // Interaction is back on before the finger lifts, so the button has to remember that it
        // was off; looking at the current setting at touch up would let the action through.
        button->setUserInteractionEnabled(false);
        button->setUserInteractionEnabled(true);
    });
    // The down action went out before the switch and stands. From then on the touch produces no
    // action and no click, though the highlight is still cleared.
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 0);
    EXPECT_EQ(otherUps, 0);
    EXPECT_EQ(clicks(), 0u);
    EXPECT_FALSE(button->isHighlighted());
    // Every registration is back: the next tap fires and clicks.
    EXPECT_EQ(button->actionsForTarget_forControlEvent(target, ui::ControlEventTouchUpInside),
              (std::vector<std::string>{"up:"}));
    EXPECT_EQ(button->actionsForTarget_forControlEvent(target, ui::ControlEventTouchDown),
              (std::vector<std::string>{"down:"}));
    tap();
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(otherUps, 1);
    EXPECT_EQ(clicks(), 1u);
}

TEST_F(GorvyTouchTest, DisabledButtonTakesTheTouchAndSendsNothing) {
    button->setEnabled(false);
    // A disabled button is still found by the hit test, so it takes the touch instead of passing
    // it to what lies behind. The plain button below is passed over.
    EXPECT_EQ(window->hitTest_withEvent({50, 30}, nullptr), button);
    auto plain = ui::Button::buttonWithType(ui::ButtonType::Custom);
    plain->setFrame(Rect(10, 100, 80, 40));
    plain->setEnabled(false);
    window->addSubview(plain);
    EXPECT_NE(window->hitTest_withEvent({50, 120}, nullptr), plain);  // the platform's rule
    tap();
    EXPECT_EQ(downs, 0);
    EXPECT_EQ(ups, 0);
    EXPECT_EQ(clicks(), 0u);
    button->setEnabled(true);
    // The silent tap must leave nothing behind: as soon as the button is enabled, an ordinary tap
    // works.
    tap();
    EXPECT_EQ(ups, 1);
}

TEST_F(GorvyTouchTest, ACancelledTouchForgetsTheDiscard) {
    backend->touchDown(1, {50, 30});
    runFor(0.05);
    button->setUserInteractionEnabled(false);
    button->setUserInteractionEnabled(true);
    // A cancelled touch has no touch up to withhold, so the mark must be cleared here. If it
    // stayed, the next tap would be swallowed and ups would remain 0.
    backend->touchCancel(1, {50, 30});
    runFor(0.05);
    EXPECT_FALSE(button->isHighlighted());
    tap();
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(clicks(), 1u);
}

// ---- radio group --------------------------------------------------------------------------

struct RecordingDelegate : DrawingGorvyRadioButtonsDelegate {
    std::vector<std::string> log;
    std::vector<ui::ButtonRef> buttons;
    bool radioButtons_didSelectButton(DrawingGorvyRadioButtons& group, const ui::ButtonRef& b) override {
        // The selection is read during the call: a first tap logs "was -", so this callback runs
        // before the change and the value callback after it.
        log.push_back("select " + name(b) + " (was " + name(group.selected()) + ")");
        return true;
    }
    bool radioButtonsValueChanged(DrawingGorvyRadioButtons& group) override {
        log.push_back("changed " + name(group.selected()));
        return true;
    }
    std::string name(const ui::ButtonRef& b) const {
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i] == b) return std::to_string(i);
        return b ? "?" : "-";
    }
};

class RadioTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        // Three buttons in a row, 100 points apart, so none overlaps another.
        for (int i = 0; i < 3; ++i) {
            auto b = core::make<DrawingGorvyButton>();
            b->setFrame(Rect(10 + 100 * i, 10, 80, 40));
            window->addSubview(b);
            buttons.push_back(b);
        }
        delegate->buttons = buttons;
        group = DrawingGorvyRadioButtons::initWithButtons_withDelegate(buttons, delegate);
    }
    void tapButton(size_t i) {
        // The centre of button i: button 2 spans 210 to 290, which gives 50 + 200 = 250.
        gfx::Point p(50 + 100 * double(i), 30);
        backend->touchDown(1, p);
        runFor(0.05);
        backend->touchUp(1, p);
        runFor(0.05);
    }
    // Highlighted and touchable, per button.
    std::string states() const {
        std::string s;
        for (const auto& b : buttons) s += std::string(b->isHighlighted() ? "H" : "-") + (b->isUserInteractionEnabled() ? "t " : "x ");
        return s;
    }
    std::vector<ui::ButtonRef> buttons;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<DrawingGorvyRadioButtons> group;
};

TEST_F(RadioTest, SelectingOneDeselectsTheOthers) {
    EXPECT_EQ(group->selected(), nullptr);
    EXPECT_TRUE(group->isHighlightedWhenSelected());
    auto foreign = core::make<DrawingGorvyButton>();
    // Steps share one group, so each row starts from the state the row before it left. A tap logs
    // both callbacks; a selection set by code logs the change alone, even when the same button is
    // set again.
    struct Step {
        std::function<void()> act;
        std::string states;
        std::vector<std::string> log;
    };
    const std::vector<Step> steps = {
        {[&] { tapButton(1); }, "-t Hx -t ", {"select 1 (was -)", "changed 1"}},
        {[&] { tapButton(2); }, "-t -t Hx ", {"select 2 (was 1)", "changed 2"}},
        // A tap on the selected button reaches nothing: it is not touchable.
        {[&] { tapButton(2); }, "-t -t Hx ", {}},
        {[&] { group->setSelected(buttons[0]); }, "Hx -t -t ", {"changed 0"}},
        {[&] { group->setSelected(buttons[0]); }, "Hx -t -t ", {"changed 0"}},  // told again
        {[&] { group->setSelected(foreign); }, "Hx -t -t ", {}},               // ignored entirely
        // The highlight watch puts the selected button's highlight back.
        {[&] { buttons[0]->setHighlighted(false); }, "Hx -t -t ", {}},
        {[&] { buttons[1]->setHighlighted(true); }, "Hx Ht -t ", {}},
        {[&] { buttons[1]->setHighlighted(false); }, "Hx -t -t ", {}},
        {[&] { group->setSelected(nullptr); }, "-t -t -t ", {"changed -"}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        // Cleared before the action, so a row lists just its own callbacks and an empty list means
        // silence.
        delegate->log.clear();
        steps[i].act();
        EXPECT_EQ(states(), steps[i].states);
        EXPECT_EQ(delegate->log, steps[i].log);
    }
    EXPECT_EQ(group->selected(), nullptr);
}

TEST_F(RadioTest, WithoutHighlightTheSelectedButtonStaysTouchable) {
    // With this off, selecting neither highlights the button nor blocks its touches, so a second
    // tap reaches the group and is reported with the same button as before and after.
    group->setHighlightedWhenSelected(false);
    tapButton(0);
    EXPECT_EQ(group->selected(), buttons[0]);
    EXPECT_EQ(states(), "-t -t -t ");
    delegate->log.clear();
    tapButton(0);  // tapped again: told again
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"select 0 (was 0)", "changed 0"}));
}

TEST_F(RadioTest, ReplacedButtonsAndAGoneGroupAreLetGo) {
    auto fresh = core::make<DrawingGorvyButton>();
    fresh->setFrame(Rect(10, 100, 80, 40));
    window->addSubview(fresh);
    // Selected first, so that the button being replaced is one whose highlight the group is
    // holding.
    group->setSelected(buttons[0]);
    // From here the old buttons must be cut off in both ways: their taps are not reported, and a
    // highlight set by hand stays as set.
    group->setButtons({fresh});
    delegate->log.clear();
    tapButton(1);  // no longer in the group
    EXPECT_TRUE(delegate->log.empty());
    buttons[0]->setHighlighted(false);  // no longer watched
    EXPECT_FALSE(buttons[0]->isHighlighted());
    group->setSelected(fresh);
    EXPECT_TRUE(fresh->isHighlighted());

    // Once the group is gone its buttons neither watch nor report to it.
    group.reset();
    // While the group lived it would have put this highlight back, since the button is its
    // selection.
    fresh->setHighlighted(false);
    EXPECT_FALSE(fresh->isHighlighted());
    // Being selected made the button untouchable, so it is switched on again; otherwise the tap
    // below would not arrive and the empty log would prove nothing.
    fresh->setUserInteractionEnabled(true);
    delegate->log.clear();
    backend->touchDown(1, {50, 120});
    runFor(0.05);
    backend->touchUp(1, {50, 120});
    runFor(0.05);
    EXPECT_TRUE(delegate->log.empty());
}

}  // namespace
