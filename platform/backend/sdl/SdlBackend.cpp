/*
 * Runs the app inside one SDL window. start() opens the window and its GL context, then hangs
 * present() on the commit loop and pump() on the main run loop; from there those two callbacks do
 * the work. present() composites the key window into an offscreen target in the profile's pixels
 * and stretches it onto the window, while pump() turns SDL events into calls on the router, the
 * text input and the application. Resizing can start from the screen or from the user, and
 * windowPoints_, shared by both paths, keeps one from setting off the other. The destructor
 * unhooks pump() and present() before it frees what they use.
 */
#include "platform/backend/sdl/SdlBackend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/backend/sdl/PenInput.h"
#include "platform/core/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/CommitLoop.h"
#include "platform/ui/Device.h"
#include "platform/ui/DropInteraction.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"

// Last: the X11 headers SDL_syswm.h pulls in define many short macros.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>

namespace ui {

SdlBackend::SdlBackend() : SdlBackend(Options{}) {}

// Only stores the options. Window, context and hooks come with start(), so the destructor has to
// cope with a backend that never got that far.
SdlBackend::SdlBackend(Options options) : options_(std::move(options)) {}

SdlBackend::~SdlBackend() {
    // The callbacks go first: pump() and present() both use the members freed below.
    core::RunLoop::main().removeHook(input_);
    if (frameTick_) frameTick_->invalidate();
    CommitLoop::shared().setPresenter(nullptr);
    pen_.reset();
    if (context_) {
        // The compositor and the target own GL objects, so they are freed by hand while the
        // context is current. Left to the member destructors they would go only after the context
        // had been deleted.
        makeGLCurrent();
        screen_.reset();
        compositor_.reset();
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    }
    if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    if (window_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlBackend::start(std::string* error) {
    // Appends SDL's own error text, so it fits SDL failures only; the shader failure below writes
    // its message itself.
    auto fail = [&](const std::string& why) {
        if (error) *error = why + ": " + SDL_GetError();
        return false;
    };
    // Mouse events that SDL makes up from touches would double every touch.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The other direction as well: a mouse event repeated as a touch would reach the router twice,
    // once as a button and once as a finger.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("SDL video");
    // SDL picks the window's pixel format from these attributes, so they have to be set before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    windowPoints_ = Screen::mainScreen().bounds().size;
    // Points times windowScale, rounded: a screen of 390 x 844 points at scale 1.5 opens a window
    // of 585 x 1266.
    int w = int(std::lround(windowPoints_.width * options_.windowScale));
    int h = int(std::lround(windowPoints_.height * options_.windowScale));
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE |
                   (options_.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    auto* win = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!win) return fail("window");
    window_ = win;
    SDL_SetWindowMinimumSize(win, int(std::lround(kMinimumSide * options_.windowScale)),
                             int(std::lround(kMinimumSide * options_.windowScale)));
    // Text input (and its IME window) is on only while a text view edits.
    SDL_StopTextInput();
    // The hooks capture nothing, so they hold no pointer to this backend.
    TextInput::setHooks({[] { SDL_StartTextInput(); }, [] { SDL_StopTextInput(); },
                         [] { return SDL_HasScreenKeyboardSupport() == SDL_TRUE; }});
    // Tries ES 3 first and falls back to ES 2. The attributes apply to the next context made, so
    // they are set again on each turn; glVersion_ stays 0 unless one succeeds.
    for (int version : {3, 2}) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, version);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        context_ = SDL_GL_CreateContext(win);
        if (context_) {
            glVersion_ = version;
            break;
        }
    }
    if (!context_) return fail("GL ES context");
    SDL_GL_SetSwapInterval(1);
    // The compositor builds its shaders as it is made, which needs a current context.
    makeGLCurrent();
    compositor_ = std::make_unique<Compositor>();
    if (!compositor_->ready()) {
        if (error) *error = "the compositor's shaders did not build";
        return false;
    }
    // Reached only once window, context and compositor all exist, so a start that failed earlier
    // is not installed.
    install();
    snapshotRenderer() = [this](View& v, double scale) -> gfx::ImageRef {
        // A snapshot can be asked for outside present(), so it makes the context current itself
        // and gives a null image when it cannot.
        if (!makeGLCurrent()) return nullptr;
        return compositor_->renderToImage(*v.layer(), scale);
    };
    SDL_SysWMinfo wm;
    // SDL compares this version with its own before it fills the structure, so it must be set
    // before the call.
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(win, &wm) && wm.subsystem == SDL_SYSWM_X11)
        pen_ = std::make_unique<PenInput>(static_cast<unsigned long>(wm.info.x11.window), options_.windowScale);
    CommitLoop::shared().setPresenter([this] { present(); });
    // Each X event also comes as a system event, for the mouse events' own times.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    input_ = core::RunLoop::main().addInputSource([this] { pump(); });
    // The loop polls its input sources; this tick keeps it turning at the display's pace.
    frameTick_ = core::RunLoop::main().scheduleTimer(1.0 / 60.0, true, [](core::Timer&) {});
    return true;
}

// False until start() has made both window and context. The check for the current context avoids a
// needless switch, as this runs before every frame, snapshot and read-back.
bool SdlBackend::makeGLCurrent() {
    if (!window_ || !context_) return false;
    if (SDL_GL_GetCurrentContext() == context_) return true;
    return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_)) == 0;
}

// The screen changed size by itself, for instance when the device turned, and the window follows.
// Setting the size comes back as a SIZE_CHANGED event, which windowResized() ignores because
// windowPoints_ already holds the new size: at scale 1.5, 391 points give 587 window pixels, and
// 587 / 1.5 rounds back to 391.
void SdlBackend::resizeWindowToScreen() {
    gfx::Size s = Screen::mainScreen().bounds().size;
    if (s == windowPoints_) return;
    windowPoints_ = s;
    SDL_SetWindowSize(static_cast<SDL_Window*>(window_), int(std::lround(s.width * options_.windowScale)),
                      int(std::lround(s.height * options_.windowScale)));
}

void SdlBackend::present() {
    if (!makeGLCurrent()) return;
    resizeWindowToScreen();
    auto w = Application::sharedApplication().keyWindow();
    gfx::Rect b = Screen::mainScreen().bounds();
    double s = Screen::mainScreen().scale();
    // The target is sized by the screen's scale, not by windowScale: 390 x 844 points at scale 3
    // are 1170 x 2532 pixels, whatever the window measures.
    int pw = int(std::lround(b.size.width * s)), ph = int(std::lround(b.size.height * s));
    if (!screen_) screen_ = std::make_unique<RenderTarget>(pw, ph);
    screen_->resize(pw, ph);
    glBindFramebuffer(GL_FRAMEBUFFER, screen_->framebuffer());
    // Without a key window nothing is composited, but the blit and the swap below still run.
    if (w) compositor_->render(*w->layer(), pw, ph, s, gfx::Color::black());
    int dw = 0, dh = 0;
    // The window may have more pixels than its size in window units (it is opened with
    // ALLOW_HIGHDPI), so the blit asks for the drawable's size.
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &dw, &dh);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, screen_->framebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, pw, ph, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // Binding GL_FRAMEBUFFER sets the read and the draw target together, which ends the split made
    // for the blit.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
    // After the swap, so that 0 is published only once the last frame has been handed over.
    publishAnimating();
}

// The window says whether its interface is animating: _OSTREL_ANIMATING, a CARDINAL, is 1
// while an animation runs and 0 once the frame after the last one is on screen. Whatever
// drives the app with a synthetic mouse waits for 0 before it clicks: a view that is
// animating takes no touches, and a screen that merely looks unchanged for a moment may be a
// busy machine between two frames of an animation.
void SdlBackend::publishAnimating() {
    const int animating = CommitLoop::shared().animating() ? 1 : 0;
    // Writes the property only on a change. animatingShown_ starts at -1, which equals neither 0
    // nor 1, so the first frame always gets past this test.
    if (animating == animatingShown_) return;
    animatingShown_ = animating;
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window_), &wm) || wm.subsystem != SDL_SYSWM_X11) return;
    Display* display = wm.info.x11.display;
    // False asks the server to create the atom if it does not exist yet.
    if (!animatingAtom_) animatingAtom_ = XInternAtom(display, "_OSTREL_ANIMATING", False);
    const unsigned long value = static_cast<unsigned long>(animating);  // 32-bit data travels as long
    XChangeProperty(display, wm.info.x11.window, Atom(animatingAtom_), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    // Xlib buffers requests; without the flush the change could sit in the client while a watcher
    // waits for it.
    XFlush(display);
}

void SdlBackend::raise() {
    if (window_) SDL_RaiseWindow(static_cast<SDL_Window*>(window_));
}

// Reads the offscreen target, not the window, so the result has the profile's pixel size at any
// windowScale. It is empty until the first present() has made the target.
gfx::PixelBuffer SdlBackend::readWindowPixels() {
    if (!makeGLCurrent() || !screen_) return {};
    return screen_->readPixels();
}

// The user resized the window: the screen takes its size in points (the profile keeps its
// idiom, scale and orientation), and the windows and controllers follow.
void SdlBackend::windowResized(int width, int height) {
    // Window units back to whole points, each side held at the minimum: at scale 1.5 a window of
    // 600 x 300 gives 400 x 200, which becomes 400 x 240.
    gfx::Size points(std::max(kMinimumSide, std::round(width / options_.windowScale)),
                     std::max(kMinimumSide, std::round(height / options_.windowScale)));
    if (points == windowPoints_) return;
    // Recorded before the profile changes, so that the next present() finds the screen already at
    // this size and leaves the user's window alone.
    windowPoints_ = points;
    DeviceProfile profile = deviceProfile();
    InterfaceOrientation interface = Screen::mainScreen().interfaceOrientation();
    bool landscape = interface == InterfaceOrientation::LandscapeLeft || interface == InterfaceOrientation::LandscapeRight;
    // The profile keeps its size as seen in portrait, so a landscape size is swapped: 844 x 390 is
    // stored as 390 x 844.
    profile.portraitPoints = landscape ? gfx::Size(points.height, points.width) : points;
    // The cast carries the number across, so the numbering of the two enums has to stay in step.
    profile.orientation = DeviceOrientation(int(interface));
    setDeviceProfile(profile);
    CommitLoop::shared().setNeedsCommit();
}

// Not rounded, unlike the window sizes: at scale 1.5, window position (100, 75) is about (66.7,
// 50).
gfx::Point SdlBackend::toPoints(double x, double y) const {
    return gfx::Point(x / options_.windowScale, y / options_.windowScale);
}

namespace {
// Reads the modifiers as SDL holds them at the call, not from an event. Each mask covers the left
// and the right key.
InputRouter::Modifiers modifiers() {
    SDL_Keymod m = SDL_GetModState();
    InputRouter::Modifiers out;
    out.shift = m & KMOD_SHIFT;
    out.ctrl = m & KMOD_CTRL;
    out.alt = m & KMOD_ALT;
    return out;
}

// Other buttons, such as the side buttons of a mouse, give nullopt, and pump() drops their events.
std::optional<InputRouter::Button> button(Uint8 b) {
    switch (b) {
    case SDL_BUTTON_LEFT: return InputRouter::Button::Left;
    case SDL_BUTTON_MIDDLE: return InputRouter::Button::Middle;
    case SDL_BUTTON_RIGHT: return InputRouter::Button::Right;
    default: return std::nullopt;
    }
}

// Steps to the next entry of the order and wraps: LandscapeRight is entry 3, and (3 + 1) % 4 is 0,
// Portrait. An orientation outside the list, such as FaceUp, leaves at = 0 and so turns to
// LandscapeLeft.
void turnDevice() {
    static const DeviceOrientation order[] = {DeviceOrientation::Portrait, DeviceOrientation::LandscapeLeft,
                                              DeviceOrientation::PortraitUpsideDown, DeviceOrientation::LandscapeRight};
    auto& d = Device::currentDevice();
    int at = 0;
    for (int i = 0; i < 4; ++i)
        if (order[i] == d.orientation()) at = i;
    d.setOrientation(order[(at + 1) % 4]);
}
}  // namespace

// Hands out the recorded X time at most once. It is cleared even when the type does not match, so
// an old time cannot stick to a later event; the caller then gets now.
double SdlBackend::takeInputTime(int xType, double now) {
    const auto taken = xInputTime_;
    xInputTime_.reset();
    return taken && taken->type == xType ? taken->time : now;
}

void SdlBackend::pump() {
    double now = core::RunLoop::main().now();
    if (pen_) pen_->pump(router_, now);
    // Read once, after the pen's own events, and valid for the whole batch below. While the tip is
    // down, mouse buttons and motion are dropped, but the wheel still works.
    bool penDown = pen_ && pen_->tipDown();
    SDL_Event e;
    auto& app = Application::sharedApplication();
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: app.terminate(); break;
        case SDL_SYSWMEVENT: {
            // Each system event replaces the last one's time, so only the one directly ahead of a
            // mouse event can supply it.
            xInputTime_.reset();
            const SDL_SysWMmsg* msg = e.syswm.msg;
            if (!msg || msg->subsystem != SDL_SYSWM_X11) break;
            const XEvent& x = msg->msg.x11.event;
            // X server times are 32-bit millisecond counters, though Xlib keeps them in a long;
            // the clock takes the 32 bits.
            if (x.type == ButtonPress || x.type == ButtonRelease)
                xInputTime_ = XInputTime{x.type, eventClock_.map(uint32_t(x.xbutton.time), now)};
            else if (x.type == MotionNotify)
                xInputTime_ = XInputTime{x.type, eventClock_.map(uint32_t(x.xmotion.time), now)};
            break;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED: app.becomeActive(); break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                router_.focusLost(now);
                app.resignActive();
                break;
            case SDL_WINDOWEVENT_MINIMIZED: app.enterBackground(); break;
            case SDL_WINDOWEVENT_RESTORED: app.becomeActive(); break;
            // The window's contents may be lost, so a fresh frame is asked for.
            case SDL_WINDOWEVENT_EXPOSED: CommitLoop::shared().setNeedsCommit(); break;
            case SDL_WINDOWEVENT_SIZE_CHANGED: windowResized(e.window.data1, e.window.data2); break;
            default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Taken before the early exits, so that an ignored event uses up its time too.
            const double t = takeInputTime(e.type == SDL_MOUSEBUTTONDOWN ? ButtonPress : ButtonRelease, now);
            if (e.button.which == SDL_TOUCH_MOUSEID || penDown) break;
            auto b = button(e.button.button);
            if (!b) break;
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                // With the mouse captured, a drag that leaves the window still delivers its motion
                // and its release.
                SDL_CaptureMouse(SDL_TRUE);
                router_.mouseDown(*b, toPoints(e.button.x, e.button.y), modifiers(), t);
            } else {
                router_.mouseUp(*b, toPoints(e.button.x, e.button.y), modifiers(), t);
                // The state is a mask of the buttons still held: with left and right down, letting
                // go of right leaves the left bit set and the capture on.
                if (!SDL_GetMouseState(nullptr, nullptr)) SDL_CaptureMouse(SDL_FALSE);
            }
            break;
        }
        case SDL_MOUSEMOTION: {
            const double t = takeInputTime(MotionNotify, now);
            if (e.motion.which == SDL_TOUCH_MOUSEID || penDown) break;
            router_.mouseMove(toPoints(e.motion.x, e.motion.y), modifiers(), t);
            break;
        }
        case SDL_MOUSEWHEEL: {
            // X reports wheel steps as button presses, so a time may have been recorded; it must
            // not pass to the next real click.
            xInputTime_.reset();
            if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            float dx = e.wheel.preciseX, dy = e.wheel.preciseY;
            // A flipped wheel reports the opposite signs, so both are negated to give the router
            // one direction whatever the setting.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dx = -dx, dy = -dy;
            // SDL cannot tell a trackpad from a wheel: fractional steps count as continuous.
            bool precise = dx != std::round(dx) || dy != std::round(dy);
            // For example, dy = 1 goes in as a wheel step and dy = 0.25 as continuous.
            router_.wheel(toPoints(mx, my), gfx::Point(dx, dy), precise, modifiers(), now);
            break;
        }
        case SDL_KEYUP:
        case SDL_KEYDOWN:
            router_.modifiersChanged(modifiers(), now);
            // Typed characters arrive as SDL_TEXTINPUT, but these keys do not, so they are
            // delivered here. Repeats are let through: a held backspace keeps deleting.
            if (e.type == SDL_KEYDOWN && TextInput::focused()) {
                SDL_Keycode k = e.key.keysym.sym;
                if (k == SDLK_BACKSPACE) TextInput::deliverBackspace();
                else if (k == SDLK_RETURN || k == SDLK_KP_ENTER) TextInput::deliverReturn();
            }
            // Shortcuts ignore repeats, so holding F5 turns the device a single quarter.
            if (e.type == SDL_KEYDOWN && !e.key.repeat) {
                if (e.key.keysym.sym == SDLK_q && (e.key.keysym.mod & KMOD_CTRL)) app.terminate();
                else if (e.key.keysym.sym == SDLK_F5) turnDevice();
                else if (e.key.keysym.sym == SDLK_F6) Device::currentDevice().setOrientation(DeviceOrientation::FaceUp);
                else if (e.key.keysym.sym == SDLK_F7)
                    Application::setSystemUserInterfaceStyle(Application::systemUserInterfaceStyle() == UserInterfaceStyle::Dark
                                                                 ? UserInterfaceStyle::Light
                                                                 : UserInterfaceStyle::Dark);
            }
            break;
        case SDL_TEXTINPUT: TextInput::deliverText(e.text.text); break;
        case SDL_TEXTEDITING: TextInput::deliverComposition(e.edit.text); break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // SDL gives touch positions as fractions of the window, so they are multiplied by the
            // size in points and windowScale plays no part: 0.5 across 390 points is 195.
            gfx::Point p(e.tfinger.x * windowPoints_.width, e.tfinger.y * windowPoints_.height);
            if (e.type == SDL_FINGERDOWN) router_.fingerDown(e.tfinger.fingerId, p, now);
            else if (e.type == SDL_FINGERMOTION) router_.fingerMove(e.tfinger.fingerId, p, now);
            else router_.fingerUp(e.tfinger.fingerId, p, now);
            break;
        }
        // The files of one drop come between its begin and its end; the window's drop
        // interaction takes them (a file without a begin is a drop of its own).
        case SDL_DROPBEGIN:
            dropping_ = true;
            dropped_.clear();
            break;
        case SDL_DROPFILE:
            // SDL allocates the name and leaves it to the receiver to free.
            if (e.drop.file) {
                dropped_.emplace_back(e.drop.file);
                SDL_free(e.drop.file);
            }
            if (dropping_) break;
            [[fallthrough]];
        case SDL_DROPCOMPLETE: {
            dropping_ = false;
            // A moved-from vector has no promised contents, hence the clear() that follows. A drop
            // that brought no files passes on an empty list.
            auto files = std::move(dropped_);
            dropped_.clear();
            dropFilesOnWindow(app, app.keyWindow().get(), std::move(files));
            break;
        }
        case SDL_DROPTEXT:
            // Dropped text is not used, but its string must be freed all the same.
            if (e.drop.file) SDL_free(e.drop.file);
            break;
        default: break;
        }
    }
    // Runs on each pass, after the events and also without them, so that the router sees time move
    // while input is still.
    router_.tick(now);
}

}  // namespace ui
