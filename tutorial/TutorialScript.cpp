// The tutorial's script: its 36 states and 51 transitions. Teaches: draw a smile, pick yellow,
// open the tool menu and pick the contour tool, draw a circle, draw two eyes in black, zoom in,
// drag the canvas, zoom out, undo by a two-finger tap.
#include <map>

#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "tutorial/TutorialController.h"
#include "tutorial/TutorialStates.h"
#include "uikit/ColorUtilities.h"

namespace {

// Looks the texts up while the script is being built, so a state holds finished, localized
// strings. The English sentence is itself the key, so rewording a caption in the script also
// changes which key is looked up.
std::vector<std::string> captions(std::initializer_list<const char*> keys) {
    std::vector<std::string> out;
    for (const char* k : keys) out.push_back(core::localizedString(k));
    return out;
}

}  // namespace

// The table is built on the first call and then kept, so the returned reference stays valid. The
// names must match each state's key() letter for letter, case included, since buildScript joins
// the two by string. A row from a state to itself, such as drawMoreSmile on ActionDrawIncomplete,
// leads back to the same object, so a state's entry has to reset what the previous stay left
// behind.
const std::vector<TutorialController::ScriptTransition>& TutorialController::scriptTransitions() {
    static const std::vector<ScriptTransition> transitions = {
        {"initial", "ActionFirst", "welcome"},
        {"welcome", "ActionNext", "drawSmile"},
        {"drawSmile", "ActionDrawComplete", "drawSmileYes"},
        {"drawSmile", "ActionDrawIncomplete", "drawMoreSmile"},
        {"drawMoreSmile", "ActionDrawComplete", "drawSmileYes"},
        {"drawMoreSmile", "ActionDrawIncomplete", "drawMoreSmile"},
        {"drawSmileYes", "ActionNext", "pickYellow"},
        {"pickYellow", "ActionTimeOut", "pickYellowTimeOut"},
        {"pickYellowTimeOut", "ActionExpectedColorPicked", "pickYellowYes"},
        {"pickYellow", "ActionExpectedColorPicked", "pickYellowYes"},
        {"pickYellowYes", "ActionNext", "pickToolSelector"},
        {"pickToolSelector", "ActionControlActivated", "pickFillTool"},
        {"pickFillTool", "ActionWrongToolPicked", "pickFillTool"},
        {"pickFillTool", "ActionExpectedToolPicked", "drawCircle"},
        {"drawCircle", "ActionDrawComplete", "drawCircleYes"},
        {"drawCircle", "ActionDrawIncomplete", "drawMoreCircle"},
        {"drawMoreCircle", "ActionDrawComplete", "drawCircleYes"},
        {"drawMoreCircle", "ActionDrawIncomplete", "drawMoreCircle"},
        {"drawCircleYes", "ActionNext", "makeEyes"},
        {"makeEyes", "ActionNext", "pickBlack"},
        {"pickBlack", "ActionExpectedColorPicked", "ZoomIn"},
        {"pickBlack", "ActionTimeOut", "pickBlackTimeOut"},
        {"pickBlackTimeOut", "ActionExpectedColorPicked", "ZoomIn"},
        {"ZoomIn", "ActionZoomInSuccess", "zoomInYes"},
        {"ZoomIn", "ActionZoomInFail", "ZoomINfail"},
        {"ZoomINfail", "ActionZoomInSuccess", "zoomInYes"},
        {"ZoomINfail", "ActionZoomInFail", "ZoomINfail"},
        {"zoomInYes", "ActionNext", "drawLeftEye"},
        {"drawLeftEye", "ActionDrawComplete", "dragToLeft"},
        {"drawLeftEye", "ActionDrawIncomplete", "drawMoreLeftEye"},
        {"drawMoreLeftEye", "ActionDrawComplete", "dragToLeft"},
        {"drawMoreLeftEye", "ActionDrawIncomplete", "drawMoreLeftEye"},
        {"dragToLeft", "ActionDragLeftSucess", "drawRightEye"},
        {"drawRightEye", "ActionDrawComplete", "drawRightEyeYes"},
        {"drawRightEye", "ActionDrawIncomplete", "drawMoreRightEye"},
        {"drawMoreRightEye", "ActionDrawComplete", "drawRightEyeYes"},
        {"drawMoreRightEye", "ActionDrawIncomplete", "drawMoreRightEye"},
        {"drawRightEyeYes", "ActionNext", "ZoomOut"},
        {"ZoomOut", "ActionZoomOutSuccess", "zoomOutYes"},
        {"ZoomOut", "ActionZoomOutFail", "zoomOutfail"},
        {"zoomOutfail", "ActionZoomOutSuccess", "zoomOutYes"},
        {"zoomOutfail", "ActionZoomOutFail", "zoomOutfail"},
        {"zoomOutYes", "ActionNext", "drawBad"},
        {"drawBad", "ActionNext", "ooops"},
        {"ooops", "ActionNext", "tapToUndo"},
        {"tapToUndo", "ActionTapUndoSucess", "tapToUndoYes"},
        {"tapToUndoYes", "ActionNext", "finalText"},
        {"startNewDrawing", "ActionNext", "swipeNewDrawing"},
        {"swipeNewDrawing", "ActionSwipeUpSucess", "finalText"},
        {"finalText", "ActionNext", "final"},
        {"finalText", "tap", "final"},
    };
    return transitions;
}

// Works in three steps that depend on each other: create the states, index them by key, then turn
// the table's rows into transitions between the objects. The controller must already be owned by a
// shared_ptr, because shared_from_this() is called first; its constructor is too early for this.
void TutorialController::buildScript() {
    auto self = std::static_pointer_cast<TutorialController>(shared_from_this());
    states_.clear();
    auto add = [this](const ColorStateRef& s) { states_.push_back(s); };
    // Colours are stored as indexes of the closest palette entries, found once here, and the pick
    // states later use them to fetch a colour cell. If the hex string did not parse, yellow would
    // fall back to the index for black.
    const int64_t yellow = getIndexForClosestColor(uikit::colorWithHexString(std::string("#f2e751")).value_or(gfx::Color::black()));
    const int64_t black = getIndexForClosestColor(gfx::Color::black());
    using T = ColorTutorialState;

    // Has to be added first: states_.front() is handed to the machine below as its initial state.
    add(T::initWithController<ColorStateInitial>(self));

    auto welcome = T::initWithController<TutorialStateAnimation>(self);
    welcome->colorStateKey = "welcome";
    welcome->animationName = "Welcome.png";
    welcome->animationScale = 2.0;
    welcome->playSound = true;
    add(welcome);

    auto drawSmile = T::initWithController<TutorialStateShowTextAndPlayRecord>(self);
    drawSmile->colorStateKey = "drawSmile";
    drawSmile->textsToDisplay = captions({"First, let's draw a smile !"});
    drawSmile->animationStyle = 3;
    // playRecord first looks for an image of this name and shows it as the guide. The erase and
    // layer settings below are passed on only when there is no such image and a replay file is
    // played instead.
    drawSmile->animationToPlay = "smile";
    drawSmile->distanceToDo = 750;
    drawSmile->timeBeforeRetry = 20;
    drawSmile->eraseCurrentLayer = true;
    drawSmile->layerUsedForReplay = 0;
    drawSmile->layerUsedAfterReplay = 1;
    // The caption comes first and the guide follows once the bubble's in animation has ended. With
    // true the order is reversed: guide first, then caption.
    drawSmile->animationAfter = false;
    add(drawSmile);

    // The distance given here holds only when the state before was not itself a distance counter;
    // otherwise entry copies that state's distance over it. The draw states reached from a "yes"
    // state, such as drawLeftEye with 300, therefore keep their own.
    auto counter = [&](const char* key, const char* caption, uint64_t style, double distance, bool skipOut) {
        auto s = T::initWithController<TutorialStateShowDistanceCounter>(self);
        s->colorStateKey = key;
        s->textsToDisplay = captions({caption});
        s->animationStyle = style;
        s->distanceToDo = distance;
        s->timeBeforeRetry = 20;
        s->skipOutTransition = skipOut;
        add(s);
        return s;
    };
    // Needs only a key, because in the table each of these states is left by ActionNext alone.
    auto yes = [&](const char* key) {
        auto s = T::initWithController<TutorialStateAnimationYES>(self);
        s->colorStateKey = key;
        add(s);
    };
    counter("drawMoreSmile", "A little more !", 1, 1500, false);
    yes("drawSmileYes");

    auto pickColor = [&](const char* key, std::initializer_list<const char*> texts, uint64_t style, int64_t color,
                         double retry) {
        auto s = T::initWithController<TutorialStatePickColor>(self);
        s->colorStateKey = key;
        s->textsToDisplay = captions(texts);
        s->animationStyle = style;
        s->ostrelTutorialMode = 2;
        s->colorIndex = color;
        s->timeBeforeRetry = retry;
        add(s);
        return s;
    };
    auto pickYellow = pickColor("pickYellow", {"Now change color !", "Pick Yellow."}, 1, yellow, 7);
    // Equal to textDuration, so the tapping hint starts just as the second caption appears: "Now
    // change color !" at 0 s, "Pick Yellow." and the hint at 2 s. The captions run out at 4 s, but
    // the table has no ActionNext row for pickYellow, so it goes on waiting for the colour until
    // the retry time of 7 s sends ActionTimeOut.
    pickYellow->animationStartDelay = 2.0;
    pickYellow->textDuration = 2.0;
    pickColor("pickYellowTimeOut", {"Yellow you must pick"}, 1, yellow, 10);
    yes("pickYellowYes");

    auto pickToolSelector = T::initWithController<TutorialStatePickView>(self);
    pickToolSelector->colorStateKey = "pickToolSelector";
    pickToolSelector->textsToDisplay = captions({"Let\u2019s change tool now."});
    pickToolSelector->animationStyle = 3;
    pickToolSelector->ostrelTutorialMode = 3;
    // Read while the script is built, so the editor must have its button by then. Entry wires a
    // touch action to this target, and that action sends ActionControlActivated.
    pickToolSelector->target = editor().getToolSelectorButton();
    pickToolSelector->timeBeforeRetry = 10;
    pickToolSelector->skipOutTransition = true;
    add(pickToolSelector);

    auto pickFillTool = T::initWithController<TutorialStatePickTool>(self);
    pickFillTool->colorStateKey = "pickFillTool";
    pickFillTool->textsToDisplay = captions({"Select the contour tool"});
    pickFillTool->animationStyle = 3;
    pickFillTool->ostrelTutorialMode = 4;
    // Serves twice: as the index of the tool cell to point at, and as the value compared with the
    // store's tool0() when deciding whether to reopen the tool box.
    pickFillTool->toolIndex = 7;
    pickFillTool->timeBeforeRetry = 10;
    add(pickFillTool);

    auto drawCircle = T::initWithController<TutorialStateShowTextAndPlayRecord>(self);
    drawCircle->colorStateKey = "drawCircle";
    drawCircle->textsToDisplay = captions({"Now, draw a big circle."});
    drawCircle->animationStyle = 1;
    drawCircle->animationToPlay = "head";
    drawCircle->distanceToDo = 1000;
    drawCircle->timeBeforeRetry = 20;
    drawCircle->eraseCurrentLayer = false;
    drawCircle->layerUsedForReplay = 2;
    drawCircle->layerUsedAfterReplay = 0;
    drawCircle->animationAfter = false;
    add(drawCircle);
    counter("drawMoreCircle", "Let's draw a little more !", 1, 1000, false);
    yes("drawCircleYes");

    // A state of plain text that ends by itself: when its captions run out it sends ActionNext.
    // With one caption and the default textDuration that is 3 seconds after entry.
    auto text = [&](const char* key, const char* caption, uint64_t style, uint64_t mode) {
        auto s = T::initWithController<TutorialStateShowText>(self);
        s->colorStateKey = key;
        s->textsToDisplay = captions({caption});
        s->animationStyle = style;
        s->ostrelTutorialMode = mode;
        add(s);
        return s;
    };
    // Leaves the bubble standing for pickBlack, which writes its caption into it. Both use style
    // 3; the bubble keeps the look of the state that made it, so states joined this way need the
    // same style.
    text("makeEyes", "Let's make eyes now.", 3, 1)->eraseForTransition = true;

    auto pickBlack = T::initWithController<TutorialStateShowEyes>(self);
    pickBlack->colorStateKey = "pickBlack";
    pickBlack->textsToDisplay = captions({"Change color to black."});
    pickBlack->animationStyle = 3;
    pickBlack->ostrelTutorialMode = 2;
    pickBlack->colorIndex = black;
    pickBlack->timeBeforeRetry = 7;
    // Takes the bubble away at once on exit, with no out animation and a delay of 0, so ZoomIn
    // follows directly.
    pickBlack->skipOutTransition = true;
    add(pickBlack);
    pickColor("pickBlackTimeOut", {"Black you must pick."}, 1, black, 10)->skipOutTransition = true;

    // A caption together with a looping gesture animation. canvasMode is applied to the canvas on
    // entry, before the caption is up, while mode is applied to the editor only when the bubble's
    // in animation has ended.
    auto hint = [&](const char* key, std::initializer_list<const char*> texts, uint64_t style, uint64_t mode,
                    int32_t canvasMode, const char* animation) {
        auto s = T::initWithController<TutorialStateShowTextAndPlayAnimation>(self);
        s->colorStateKey = key;
        s->textsToDisplay = captions(texts);
        s->animationStyle = style;
        s->ostrelTutorialMode = mode;
        s->autorizeMode = canvasMode;
        s->animationToPlay = animation;
        s->timeBeforeRetry = 10;
        add(s);
        return s;
    };
    // Matches the default textDuration of 3 seconds, so the pinch animation starts together with
    // the second caption, "Pinch to zoom in."
    hint("ZoomIn", {"Let's zoom a little", "Pinch to zoom in."}, 1, 5, 1, "Pinch_In")->animationStartDelay = 3.0;
    hint("ZoomINfail", {"Let's zoom a little more"}, 1, 5, 1, "Pinch_In");
    yes("zoomInYes");
    counter("drawLeftEye", "Draw the first eye", 2, 300, true);
    counter("drawMoreLeftEye", "A little more !", 1, 1500, true);
    // The bubble passes on to drawRightEye, which has the same style 2.
    hint("dragToLeft", {"Drag canvas to the left with 2 fingers"}, 2, 5, 5, "drag left.json")->eraseForTransition = true;
    counter("drawRightEye", "And another one !", 2, 300, true);
    counter("drawMoreRightEye", "Let's draw a little more !", 1, 1500, true);
    yes("drawRightEyeYes");
    hint("ZoomOut", {"And, zoom out !"}, 1, 5, 1, "Pinch_Out");
    hint("zoomOutfail", {"Let's zoom a little more"}, 1, 5, 1, "Pinch_Out");
    yes("zoomOutYes");

    auto drawBad = T::initWithController<TutorialStateShowTextAndPlayRecord>(self);
    drawBad->colorStateKey = "drawBad";
    drawBad->textsToDisplay = captions({"You're doing great !"});
    drawBad->animationStyle = 2;
    // Replaces the mode 5 that distance counters get from setDefaults.
    drawBad->ostrelTutorialMode = 1;
    drawBad->animationToPlay = "Ruradaravu 4.rec";
    // The table's only way out of drawBad is ActionNext, sent when its single caption runs out, so
    // the distance does not decide when this state ends.
    drawBad->distanceToDo = 0;
    drawBad->timeBeforeRetry = 20;
    drawBad->eraseCurrentLayer = false;
    drawBad->layerUsedForReplay = 2;
    drawBad->layerUsedAfterReplay = 1;
    // Handed to the replay request only; a guide image would not be moved by it.
    drawBad->offset = gfx::Point(50, -150);
    drawBad->animationAfter = false;
    // Counts from the end of the bubble's in animation, while the caption's 3 seconds count from
    // entry. If the in animation took 1.2 seconds, the replay would be requested at 2.2 seconds,
    // before ActionNext at 3. A much longer delay would let the state end first.
    drawBad->replayStartDelay = 1.0;
    add(drawBad);

    auto ooops = text("ooops", "Ooops !", 0, 1);
    // Has no effect while eraseForTransition is set, since that path returns before an out
    // animation is chosen.
    ooops->useAltOutAnimation = true;
    ooops->eraseForTransition = true;
    ooops->textDuration = 1.0;
    // The caption's time running out does not end this state: the table lists only
    // ActionTapUndoSucess for it.
    hint("tapToUndo", {"Tap with 2 fingers to Undo"}, 0, 5, 4, "Tap_Fingers")->textDuration = 2.0;
    yes("tapToUndoYes");
    auto startNew = text("startNewDrawing", "Let\u2019s start a new drawing !", 3, 6);
    startNew->useAltOutAnimation = true;
    startNew->eraseForTransition = true;
    hint("swipeNewDrawing", {"Swipe two fingers up !"}, 3, 6, 5, "swipe up")->skipOutTransition = true;
    // Leaves by itself after 2.5 seconds, or earlier on the "tap" action; both rows lead to the
    // final state.
    text("finalText", "Now you can draw anything you want !", 3, 0)->textDuration = 2.5;
    add(T::initWithController<ColorStateFinal>(self));

    std::map<std::string, ColorStateRef> byKey;
    // With two states of the same key the later one would win here and receive all the
    // transitions, while the earlier stayed in states_ without any.
    for (auto& s : states_) byKey[s->key()] = s;
    ColorStateMachineTransitionsBuilder builder;
    for (const auto& t : scriptTransitions()) {
        auto from = byKey.find(t.from), to = byKey.find(t.to);
        // A misspelled name costs only its own row: it is logged and skipped, and the remaining
        // transitions are still built.
        if (from == byKey.end() || to == byKey.end()) {
            core::logError("tutorial script: no state for %s -> %s", t.from.c_str(), t.to.c_str());
            continue;
        }
        builder.addTransitionFrom_to_withAction(from->second, to->second, t.action);
    }
    machine_ = ColorStateMachine::initWithTransitions_initialState(builder.build(), states_.front());
}

void installTutorial() {
    // Only hands over a factory. A controller is made when the lambda is called with an editor,
    // not at installation.
    installTutorialLoading([](const std::shared_ptr<OstrelTutorialEditor>& editor) -> ui::ViewControllerRef {
        return TutorialController::tutorialControllerWithEditor(editor);
    });
}
