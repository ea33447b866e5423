/*
 * Sits between the code under test and an optional real engine, turning each engine call into text
 * that a test can compare. An override formats its arguments with the static helpers, hands them
 * to note(), and then forwards the call to next; queries fall back to answers when next is null.
 * note() is the one place that fills calls and counts, which the lookup methods read and clear()
 * empties. Nothing is simulated: without a next engine, commands leave the answers as they are.
 */
#pragma once
// The one engine of the tests: an OstrelEngine that writes down every call, in order, as one
// line "name arg arg" (numbers as %g, strings quoted, null as nil, byte arrays as "<n bytes>",
// listeners as "listener", lists in brackets), then passes it on to the next engine when there
// is one (the renderer: RecordingEngine(OstrelEngine::renderer())). Without a next engine the
// queries give the answers below. A test that needs a call to behave otherwise overrides that
// method (calling RecordingEngine's to keep it written down and passed on).

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/OstrelEngine.h"

namespace testsupport {

// The log and the counters are plain members without a lock, so calls into one recorder, and reads
// of its log, must not overlap across threads.
class RecordingEngine : public OstrelEngine {
public:
    // Shares ownership of the next engine, which therefore lives at least as long as the recorder
    // holds it. In the initializer the outer name is the member and the inner one the parameter.
    explicit RecordingEngine(std::shared_ptr<OstrelEngine> next = nullptr) : next(std::move(next)) {}

    // Looked up afresh on each call, so a test may set or clear it midway; the log and the counts
    // carry on across the change.
    std::shared_ptr<OstrelEngine> next;
    std::vector<std::string> calls;
    // This engine as the objects under test take it, for an engine the test itself owns (it
    // must outlive them).
    std::shared_ptr<OstrelEngine> ref() { return std::shared_ptr<OstrelEngine>(std::shared_ptr<OstrelEngine>(), this); }
    // Names of calls that are counted but not written down (frames, queries asked often).
    std::set<std::string> unrecorded;
    // Keyed by the bare method name, and it includes the calls that unrecorded keeps out of the
    // log. The sum of the counts can therefore be larger than calls.size().
    std::map<std::string, int> counts;
    // The answers of the queries without a next engine.
    struct Answers {
        // Each field has the name of the method it answers for. The values are read at the time of
        // the call, so a test can change them between calls; they have no effect while next is
        // set.
        float getBrushSize = 0;
        int getLayerCount = 0;
        int getCurrentLayerIndex = 0;
        bool canUndo = false;
        bool canRedo = false;
        bool needsDrying = false;
        bool dry = false;
        bool hasSticker = false;
        // This method is a command as well as a query: its call is logged with all its arguments,
        // and this is only what it returns.
        int setFillingResult = 0;
        bool isFillAnimationRunning = false;
        bool flush = false;
        int replayRecord = 0;
        bool replayShouldYield = false;
    } answers;

    // The calls whose line starts with prefix.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        // A reverse search that starts at position 0 can match only at the start of the line. The
        // prefix need not be a whole name: "setBrush" picks up both setBrushAlpha and
        // setBrushWidth, while "undo" doesn't pick up "beginUndoGroup". An empty prefix returns
        // the whole log.
        for (const auto& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    // Takes the exact method name, without arguments. It uses find() because operator[] would
    // insert an entry and can't be used in a const method; a name that was not called gives 0.
    int count(const std::string& name) const {
        auto it = counts.find(name);
        return it == counts.end() ? 0 : it->second;
    }
    // Forgets what has happened so far but keeps the setup: next, answers and the unrecorded names
    // stay. Useful for checking only the calls made after a test's preparation.
    void clear() {
        calls.clear();
        counts.clear();
    }

    // %g keeps six significant digits, which hides float noise: 0.1f is written as 0.1. It also
    // rounds, so 1234567 becomes 1.23457e+06 and values that differ only past the sixth digit look
    // the same. The longest results are far shorter than the 32-byte buffer.
    static std::string num(double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%g", v);
        return b;
    }
    // The quotes keep an empty string, written as "", apart from a null one, written as nil.
    // Quotes inside the text are not escaped.
    static std::string str(const HostString& s) { return s ? "\"" + *s + "\"" : "nil"; }
    // Only the size is kept, so two arrays of the same length give the same text. An empty array
    // is "<0 bytes>", not nil.
    static std::string bytes(const HostByteArray& b) { return b ? "<" + std::to_string(b->size()) + " bytes>" : "nil"; }
    // Tells only whether a listener was given, not which one; a test that cares about identity has
    // to override the method.
    static std::string object(const HostObject& o) { return o ? "listener" : "nil"; }
    // Joins with commas and no spaces, so the numbers read as one argument in the line: {1, 1, 1,
    // 0.5} becomes 1,1,1,0.5. The pointer must reach at least n floats.
    static std::string floats(const float* v, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += (i ? "," : "") + num(v[i]);
        return out;
    }
    template <typename T>
    static std::string list(const std::vector<T>& v) {
        // The choice between the two formats is made at compile time, because a HostString can't
        // go through the numeric branch nor a number through str(). {2, 0.5} becomes [2,0.5], and
        // an empty vector becomes [].
        std::string out = "[";
        for (size_t i = 0; i < v.size(); ++i) {
            if (i) out += ",";
            if constexpr (std::is_same_v<T, HostString>)
                out += str(v[i]);
            else
                out += num(double(v[i]));
        }
        return out + "]";
    }

    // Like the other overrides, it notes the call before forwarding it. If the next engine calls
    // back into this recorder during the call, those lines come after this one, so the log keeps
    // the order in which calls began.
    void setDefaultTimeConstant(float seconds) override {
        note("setDefaultTimeConstant", num(seconds));
        if (next) next->setDefaultTimeConstant(seconds);
    }
    // With both arguments null the line is "loadPreset nil nil"; nulls are passed on unchanged.
    void loadPreset(const HostString& presetPath, const HostObject& listener) override {
        note("loadPreset", str(presetPath) + " " + object(listener));
        if (next) next->loadPreset(presetPath, listener);
    }
    void setStrokeFilterEnabled(int enabled) override {
        note("setStrokeFilterEnabled", std::to_string(enabled));
        if (next) next->setStrokeFilterEnabled(enabled);
    }
    void setClearColor(float r, float g, float b) override {
        note("setClearColor", num(r) + " " + num(g) + " " + num(b));
        if (next) next->setClearColor(r, g, b);
    }
    void setColor(float r, float g, float b) override {
        note("setColor", num(r) + " " + num(g) + " " + num(b));
        if (next) next->setColor(r, g, b);
    }
    void setBlendMode(int mode) override {
        note("setBlendMode", std::to_string(mode));
        if (next) next->setBlendMode(mode);
    }
    void setBrushAlpha(float alpha) override {
        note("setBrushAlpha", num(alpha));
        if (next) next->setBrushAlpha(alpha);
    }
    void setOpacity(float opacity) override {
        note("setOpacity", num(opacity));
        if (next) next->setOpacity(opacity);
    }
    // The first number is written down and forwarded too, whatever its name says: (0, 12.5) gives
    // "setBrushWidth 0 12.5".
    void setBrushWidth(int ignored, float width) override {
        note("setBrushWidth", std::to_string(ignored) + " " + num(width));
        if (next) next->setBrushWidth(ignored, width);
    }
    // A query takes no arguments, so its line is the bare name. Asking is logged as well, which
    // matters when a test compares the whole log.
    float getBrushSize() override {
        note("getBrushSize", "");
        return next ? next->getBrushSize() : answers.getBrushSize;
    }
    void setViewFrame(int x, int y, int width, int height) override {
        note("setViewFrame", std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height));
        if (next) next->setViewFrame(x, y, width, height);
    }
    // Without a next engine this doesn't follow addLayer() or deleteLayer(). A test whose code
    // expects the count to change must update the answer itself or override those methods.
    int getLayerCount() override {
        note("getLayerCount", "");
        return next ? next->getLayerCount() : answers.getLayerCount;
    }
    int getCurrentLayerIndex() override {
        note("getCurrentLayerIndex", "");
        return next ? next->getCurrentLayerIndex() : answers.getCurrentLayerIndex;
    }
    // The index is unsigned, so a caller's -1 shows up as 4294967295 where unsigned has 32 bits.
    void setCurrentLayerIndex(unsigned index) override {
        note("setCurrentLayerIndex", std::to_string(index));
        if (next) next->setCurrentLayerIndex(index);
    }
    void addLayer(int undoable) override {
        note("addLayer", std::to_string(undoable));
        if (next) next->addLayer(undoable);
    }
    void deleteLayer(unsigned index) override {
        note("deleteLayer", std::to_string(index));
        if (next) next->deleteLayer(index);
    }
    // The prefix "eraseLayer" also matches the eraseLayerWithMask lines. To get only these from
    // callsStartingWith(), search for "eraseLayer " with the space.
    void eraseLayer(unsigned index, int undoable) override {
        note("eraseLayer", std::to_string(index) + " " + std::to_string(undoable));
        if (next) next->eraseLayer(index, undoable);
    }
    void eraseLayerWithMask(unsigned index, const HostByteArray& rgbaMask) override {
        note("eraseLayerWithMask", std::to_string(index) + " " + bytes(rgbaMask));
        if (next) next->eraseLayerWithMask(index, rgbaMask);
    }
    void moveLayer(int from, int to) override {
        note("moveLayer", std::to_string(from) + " " + std::to_string(to));
        if (next) next->moveLayer(from, to);
    }
    void flipLayer(int index, int horizontal) override {
        note("flipLayer", std::to_string(index) + " " + std::to_string(horizontal));
        if (next) next->flipLayer(index, horizontal);
    }
    void duplicateLayer(int index) override {
        note("duplicateLayer", std::to_string(index));
        if (next) next->duplicateLayer(index);
    }
    // The line keeps the parameter order, source first: merging 2 into 1 is "mergeLayers 2 1".
    void mergeLayers(int index, int intoIndex) override {
        note("mergeLayers", std::to_string(index) + " " + std::to_string(intoIndex));
        if (next) next->mergeLayers(index, intoIndex);
    }
    void setLayerHidden(int index, int hidden) override {
        note("setLayerHidden", std::to_string(index) + " " + std::to_string(hidden));
        if (next) next->setLayerHidden(index, hidden);
    }
    void setLayerCompositingMode(int index, int mode) override {
        note("setLayerCompositingMode", std::to_string(index) + " " + std::to_string(mode));
        if (next) next->setLayerCompositingMode(index, mode);
    }
    // The undoable flag comes before the opacity, so setting layer 2 to half opacity as an
    // undoable step reads "setLayerOpacity 2 1 0.5".
    void setLayerOpacity(unsigned index, int undoable, float opacity) override {
        note("setLayerOpacity", std::to_string(index) + " " + std::to_string(undoable) + " " + num(opacity));
        if (next) next->setLayerOpacity(index, undoable, opacity);
    }
    void setLayerAlphaLocked(unsigned index, int locked) override {
        note("setLayerAlphaLocked", std::to_string(index) + " " + std::to_string(locked));
        if (next) next->setLayerAlphaLocked(index, locked);
    }
    // Without a next engine undo() and redo() don't alter this or canRedo(), so code that undoes
    // until this turns false won't stop unless the test changes the answer.
    bool canUndo() override {
        note("canUndo", "");
        return next ? next->canUndo() : answers.canUndo;
    }
    bool canRedo() override {
        note("canRedo", "");
        return next ? next->canRedo() : answers.canRedo;
    }
    void undo() override {
        note("undo", "");
        if (next) next->undo();
    }
    void redo() override {
        note("redo", "");
        if (next) next->redo();
    }
    // Pairing with endUndoGroup() isn't checked here. A test can compare the two counts for
    // balance, or the log for the order.
    void beginUndoGroup() override {
        note("beginUndoGroup", "");
        if (next) next->beginUndoGroup();
    }
    void endUndoGroup() override {
        note("endUndoGroup", "");
        if (next) next->endUndoGroup();
    }
    void clearUndoStack() override {
        note("clearUndoStack", "");
        if (next) next->clearUndoStack();
    }
    // The recorder keeps no reference to the listener. Without a next engine it is noted and then
    // dropped, so no undo callback comes from here.
    void setUndoListener(const HostObject& listener) override {
        note("setUndoListener", object(listener));
        if (next) next->setUndoListener(listener);
    }
    void setMaskPixels(const HostByteArray& rgba) override {
        note("setMaskPixels", bytes(rgba));
        if (next) next->setMaskPixels(rgba);
    }
    void setMaskFileName(const HostString& name) override {
        note("setMaskFileName", str(name));
        if (next) next->setMaskFileName(name);
    }
    // The array parameter is really a pointer, and four floats are read from it for the log even
    // when next is null, so it must not be null. White paper with nothing else set reads "setPaper
    // nil 1,1,1,1 nil nil nil 0".
    void setPaper(const HostString& texture, const float rgba[4], const HostString& grainA, const HostString& grainB, const HostObject& listener, int undoable) override {
        note("setPaper", str(texture) + " " + floats(rgba, 4) + " " + str(grainA) + " " + str(grainB) + " " + object(listener) + " " + std::to_string(undoable));
        if (next) next->setPaper(texture, rgba, grainA, grainB, listener, undoable);
    }
    // The line proves the layer and the size of the data but not its content; to check the pixels,
    // override this and look at rgba before calling the base method.
    void setLayerBaseRawData(int index, const HostByteArray& rgba, const HostObject& listener) override {
        note("setLayerBaseRawData", std::to_string(index) + " " + bytes(rgba) + " " + object(listener));
        if (next) next->setLayerBaseRawData(index, rgba, listener);
    }
    void setLayerBasePNG(int index, const HostByteArray& png, const HostObject& listener) override {
        note("setLayerBasePNG", std::to_string(index) + " " + bytes(png) + " " + object(listener));
        if (next) next->setLayerBasePNG(index, png, listener);
    }
    void setRenderLayerWithRawData(const HostByteArray& rgba, int keepAlpha, const HostObject& listener) override {
        note("setRenderLayerWithRawData", bytes(rgba) + " " + std::to_string(keepAlpha) + " " + object(listener));
        if (next) next->setRenderLayerWithRawData(rgba, keepAlpha, listener);
    }
    void applyStrokeToMainLayer() override {
        note("applyStrokeToMainLayer", "");
        if (next) next->applyStrokeToMainLayer();
    }
    // There is no return value, and without a next engine the listener isn't called. Code that
    // waits for the listener needs an override that calls it.
    void getLayerCurrentRawData(int index, const HostObject& listener, int width, int height, int flag) override {
        note("getLayerCurrentRawData", std::to_string(index) + " " + object(listener) + " " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(flag));
        if (next) next->getLayerCurrentRawData(index, listener, width, height, flag);
    }
    // The listener comes first in this line, unlike getLayerCurrentRawData where the index does:
    // "getPreviewPNG listener 64 64 0".
    void getPreviewPNG(const HostObject& listener, int width, int height, int flag) override {
        note("getPreviewPNG", object(listener) + " " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(flag));
        if (next) next->getPreviewPNG(listener, width, height, flag);
    }
    void getPreviewRawData(const HostObject& listener, int width, int height, int flag) override {
        note("getPreviewRawData", object(listener) + " " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(flag));
        if (next) next->getPreviewRawData(listener, width, height, flag);
    }
    // Stays at its set answer after dry() when there is no next engine; code that loops until
    // drying is done would not end with the answer left at true.
    bool needsDrying() override {
        note("needsDrying", "");
        return next ? next->needsDrying() : answers.needsDrying;
    }
    bool dry() override {
        note("dry", "");
        return next ? next->dry() : answers.dry;
    }
    void createStickerFromLayer(int index) override {
        note("createStickerFromLayer", std::to_string(index));
        if (next) next->createStickerFromLayer(index);
    }
    // Creating or dropping a sticker doesn't change this without a next engine, so set the answer
    // to match the state the test needs.
    bool hasSticker() override {
        note("hasSticker", "");
        return next ? next->hasSticker() : answers.hasSticker;
    }
    void dropSticker() override {
        note("dropSticker", "");
        if (next) next->dropSticker();
    }
    void setFillingListener(const HostObject& listener) override {
        note("setFillingListener", object(listener));
        if (next) next->setFillingListener(listener);
    }
    // The three grain lists are written one after another, each in its own brackets, and their
    // lengths are not compared. The modes are ints here but floats in
    // fillLayerWithColorAtPosition(); both print alike, so {1, 2} is [1,2] in either line.
    int setFillingResult(const HostByteArray& fillPixels, int clearStrokeLayer, int keepAlpha, const HostByteArray& points, const HostString& presetPath, const std::vector<HostString>& grainLists, const std::vector<float>& grainFactors, const std::vector<int>& grainModes, float opacity, float grainAngle, float grainOffsetRange) override {
        note("setFillingResult", bytes(fillPixels) + " " + std::to_string(clearStrokeLayer) + " " + std::to_string(keepAlpha) + " " + bytes(points) + " " + str(presetPath) + " " + list(grainLists) + " " + list(grainFactors) + " " + list(grainModes) + " " + num(opacity) + " " + num(grainAngle) + " " + num(grainOffsetRange));
        return next ? next->setFillingResult(fillPixels, clearStrokeLayer, keepAlpha, points, presetPath, grainLists, grainFactors, grainModes, opacity, grainAngle, grainOffsetRange) : answers.setFillingResult;
    }
    void fillLayerWithColorAtPosition(int layer, const std::vector<HostString>& grainLists, const std::vector<float>& grainFactors, const std::vector<float>& grainModes, float x, float y, float opacity, float grainPower, float grainScale) override {
        note("fillLayerWithColorAtPosition", std::to_string(layer) + " " + list(grainLists) + " " + list(grainFactors) + " " + list(grainModes) + " " + num(x) + " " + num(y) + " " + num(opacity) + " " + num(grainPower) + " " + num(grainScale));
        if (next) next->fillLayerWithColorAtPosition(layer, grainLists, grainFactors, grainModes, x, y, opacity, grainPower, grainScale);
    }
    void beginFillAnimation(float x, float y) override {
        note("beginFillAnimation", num(x) + " " + num(y));
        if (next) next->beginFillAnimation(x, y);
    }
    void startFillAnimation() override {
        note("startFillAnimation", "");
        if (next) next->startFillAnimation();
    }
    void endFillAnimation() override {
        note("endFillAnimation", "");
        if (next) next->endFillAnimation();
    }
    // Independent of startFillAnimation() and endFillAnimation() when next is null; the answer
    // must be switched by the test to show an animation ending.
    bool isFillAnimationRunning() override {
        note("isFillAnimationRunning", "");
        return next ? next->isFillAnimationRunning() : answers.isFillAnimationRunning;
    }
    void tap(float x, float y) override {
        note("tap", num(x) + " " + num(y));
        if (next) next->tap(x, y);
    }
    // The timestamp goes through std::to_string to keep all its digits; num() would round a large
    // one to six and make neighbouring events look simultaneous.
    void onTouchBegan(uint64_t timestamp, float x, float y) override {
        note("onTouchBegan", std::to_string(timestamp) + " " + num(x) + " " + num(y));
        if (next) next->onTouchBegan(timestamp, x, y);
    }
    void onTouchMoved(uint64_t timestamp, float x, float y) override {
        note("onTouchMoved", std::to_string(timestamp) + " " + num(x) + " " + num(y));
        if (next) next->onTouchMoved(timestamp, x, y);
    }
    void onTouchEnded(uint64_t timestamp, float x, float y) override {
        note("onTouchEnded", std::to_string(timestamp) + " " + num(x) + " " + num(y));
        if (next) next->onTouchEnded(timestamp, x, y);
    }
    // Only the begin call has the flag, so the later fields sit one place further along than in
    // the moved and ended lines: x is the third argument here and the second there.
    void onStylusTouchBegan(uint64_t timestamp, int flag, float x, float y, float pressure, float value1, float value2, float value3) override {
        note("onStylusTouchBegan", std::to_string(timestamp) + " " + std::to_string(flag) + " " + num(x) + " " + num(y) + " " + num(pressure) + " " + num(value1) + " " + num(value2) + " " + num(value3));
        if (next) next->onStylusTouchBegan(timestamp, flag, x, y, pressure, value1, value2, value3);
    }
    void onStylusTouchMoved(uint64_t timestamp, float x, float y, float pressure, float value1, float value2, float value3) override {
        note("onStylusTouchMoved", std::to_string(timestamp) + " " + num(x) + " " + num(y) + " " + num(pressure) + " " + num(value1) + " " + num(value2) + " " + num(value3));
        if (next) next->onStylusTouchMoved(timestamp, x, y, pressure, value1, value2, value3);
    }
    void onStylusTouchEnded(uint64_t timestamp, float x, float y, float pressure, float value1, float value2, float value3) override {
        note("onStylusTouchEnded", std::to_string(timestamp) + " " + num(x) + " " + num(y) + " " + num(pressure) + " " + num(value1) + " " + num(value2) + " " + num(value3));
        if (next) next->onStylusTouchEnded(timestamp, x, y, pressure, value1, value2, value3);
    }
    bool flush() override {
        note("flush", "");
        return next ? next->flush() : answers.flush;
    }
    // Resets the next engine only. The recorder's own log and counts survive, with this call added
    // to them; clear() is what empties those.
    void reset() override {
        note("reset", "");
        if (next) next->reset();
    }
    // Sizes are whole numbers and scales go through num(), so a 100 by 200 canvas at scale 2 reads
    // "init 100 200 2 2".
    void init(int canvasWidth, int canvasHeight, float scaleX, float scaleY) override {
        note("init", std::to_string(canvasWidth) + " " + std::to_string(canvasHeight) + " " + num(scaleX) + " " + num(scaleY));
        if (next) next->init(canvasWidth, canvasHeight, scaleX, scaleY);
    }
    void setViewSize(int width, int height, float scaleX, float scaleY) override {
        note("setViewSize", std::to_string(width) + " " + std::to_string(height) + " " + num(scaleX) + " " + num(scaleY));
        if (next) next->setViewSize(width, height, scaleX, scaleY);
    }
    void drawFrame() override {
        note("drawFrame", "");
        if (next) next->drawFrame();
    }
    // A fixed answer is given for each record without a next engine, and the listener is not
    // called.
    int replayRecord(const HostByteArray& record, const HostObject& listener) override {
        note("replayRecord", bytes(record) + " " + object(listener));
        return next ? next->replayRecord(record, listener) : answers.replayRecord;
    }
    void setReplayOrientation(int orientation) override {
        note("setReplayOrientation", std::to_string(orientation));
        if (next) next->setReplayOrientation(orientation);
    }
    void setReplayOffset(int x, int y) override {
        note("setReplayOffset", std::to_string(x) + " " + std::to_string(y));
        if (next) next->setReplayOffset(x, y);
    }
    void setReplayTargetSize(int width, int height) override {
        note("setReplayTargetSize", std::to_string(width) + " " + std::to_string(height));
        if (next) next->setReplayTargetSize(width, height);
    }
    // Without a next engine the same answer comes back each time. To yield only after some number
    // of calls, override this and use count("replayShouldYield") after calling the base method.
    bool replayShouldYield() override {
        note("replayShouldYield", "");
        return next ? next->replayShouldYield() : answers.replayShouldYield;
    }

protected:
    // Writes one call down (unless its name is unrecorded) and counts it.
    virtual void note(const char* name, const std::string& args) {
        // Counting comes before the unrecorded check, so count() still works for names kept out of
        // the log.
        ++counts[name];
        if (unrecorded.count(name)) return;
        // Leaves out the separating space when there are no arguments, so a test can compare with
        // "undo" exactly. With arguments, "moveLayer" and "0 2" become "moveLayer 0 2".
        calls.push_back(args.empty() ? std::string(name) : std::string(name) + " " + args);
    }
};

}  // namespace testsupport
