/*
 * Places one BriskoEngineWrapper between fakes on both sides. A test's request passes through the
 * wrapper into EngineRecorder, which writes it into calls and answers queries from plain fields
 * the test can set; the drawing and the canvas are reached through the process-wide current
 * document and view controller. The engine's later answers do not come by themselves: a test plays
 * them by calling the wrapper's callbacks. SetUp registers the fakes before it creates the
 * wrapper, and TearDown releases the wrapper before it takes them away.
 */
#pragma once
// Shared set-up of the engine wrapper tests: a private home and user defaults, an engine
// table that records every call as text, a drawing, a canvas and an editor screen that
// record what the wrapper asks of them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelEditorServices.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/TempHome.h"
#include "tests/support/RecordingEngine.h"
#include "tests/support/FakeEditor.h"

namespace wrappertest {

namespace fs = std::filesystem;

using TempDir = testsupport::TempDir;

// The arguments of an undo callback: the name's bytes with the terminating zero.
inline core::Value undoArgs(const std::string& name) {
    // "ab" becomes an array holding one value of three bytes: 'a', 'b' and 0.
    core::Data bytes(name.begin(), name.end());
    bytes.push_back(0);
    return core::Value(core::Array{core::Value(std::move(bytes))});
}

// Compares floats bit for bit where == is too lenient: 0.0f equals -0.0f, yet their bits differ.
// The copy by memcpy is defined behaviour, which reading the float through a uint32_t pointer is
// not.
inline uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

class FakeDocument : public BriskoCurrentDocument {
public:
    FakeDocument(int64_t w, int64_t h) : w_(w), h_(h) {}
    int64_t documentWidth() const override { return w_; }
    int64_t documentHeight() const override { return h_; }
    // The wrapper receives a reference and appends to marks itself, so tests read its marks
    // straight from the field.
    std::vector<int64_t>& modifiedLayers() override { return marks; }
    std::vector<int64_t> marks;

private:
    int64_t w_, h_;
};

// Requests and draws are counted apart because requests merge: three setNeedsDisplay calls
// followed by two displayIfNeeded calls give 3 requests and 1 draw.
class FakeView : public BriskoCanvasDisplay {
public:
    void setNeedsDisplay() override {
        ++requests;
        needsDisplay = true;
    }
    void displayIfNeeded() override {
        if (!needsDisplay) return;
        // Cleared before onDraw runs, so a setNeedsDisplay made from inside the callback survives
        // and leads to a draw at the next displayIfNeeded.
        needsDisplay = false;
        ++draws;
        if (onDraw) onDraw();
    }
    int requests = 0, draws = 0;
    bool needsDisplay = false;
    std::function<void()> onDraw;
};

// The editor screen with a canvas that counts redraws (tests/support/FakeEditor.h).
class FakeEditor : public testsupport::FakeEditor {
public:
    FakeEditor() { sendsBlack = false; }
    // Hands out the same view at each call, so the counts add up in the object that tests read
    // through view.
    std::shared_ptr<BriskoCanvasDisplay> ostrelView() override { return view; }
    std::shared_ptr<FakeView> view = std::make_shared<FakeView>();
};

// Every engine call the wrapper makes, in order, as "name arg arg" (queries of the current
// layer, the sticker and the undo stack are answered, not written down).
struct EngineRecorder : testsupport::RecordingEngine {
    // Starts at -1, which is no layer's index, and follows setCurrentLayerIndex from then on.
    int engineLayer = -1;  // what getCurrentLayerIndex answers
    // Set by a test before the call under test; dry() clears wet and dropSticker() clears sticker,
    // so a second query sees the work as done.
    bool wet = false, sticker = false;
    // Null buffers are appended too, which keeps the entries in step with the setLayerBaseRawData
    // lines in calls.
    std::vector<HostByteArray> layerBases;  // every buffer given to setLayerBaseRawData
    HostByteArray maskPixels;
    // Shared by the four calls that take a listener, and overwritten by each of them, so read it
    // before the next such call.
    HostObject lastListener;

    void record(const std::string& s) { calls.push_back(s); }
    // Left empty so that what arrives here does not land in calls beside the lines written by
    // record.
    void note(const char*, const std::string&) override {}

    void loadPreset(const HostString& p, const HostObject& l) override {
        lastListener = l;
        record("loadPreset " + str(p));
    }
    void setUndoListener(const HostObject& l) override {
        lastListener = l;
        record("setUndoListener");
    }
    void setDefaultTimeConstant(float v) override { record("setDefaultTimeConstant " + std::to_string(v)); }
    int getCurrentLayerIndex() override { return engineLayer; }
    void setCurrentLayerIndex(unsigned i) override {
        engineLayer = int(i);
        record("setCurrentLayerIndex " + std::to_string(i));
    }
    // Written down although it is a query, so that tests can check that the wrapper asked before
    // it dried.
    bool needsDrying() override {
        record("needsDrying");
        return wet;
    }
    bool dry() override {
        wet = false;
        record("dry");
        return true;
    }
    bool hasSticker() override { return sticker; }
    void dropSticker() override {
        sticker = false;
        record("dropSticker");
    }
    void addLayer(int u) override { record("addLayer " + std::to_string(u)); }
    void duplicateLayer(int i) override { record("duplicateLayer " + std::to_string(i)); }
    void deleteLayer(unsigned i) override { record("deleteLayer " + std::to_string(i)); }
    void eraseLayer(unsigned i, int u) override { record("eraseLayer " + std::to_string(i) + " " + std::to_string(u)); }
    void mergeLayers(int a, int b) override { record("mergeLayers " + std::to_string(a) + " " + std::to_string(b)); }
    void moveLayer(int a, int b) override { record("moveLayer " + std::to_string(a) + " " + std::to_string(b)); }
    void createStickerFromLayer(int i) override { record("createStickerFromLayer " + std::to_string(i)); }
    void setLayerHidden(int i, int v) override { record("setLayerHidden " + std::to_string(i) + " " + std::to_string(v)); }
    void setLayerAlphaLocked(unsigned i, int v) override {
        record("setLayerAlphaLocked " + std::to_string(i) + " " + std::to_string(v));
    }
    void setLayerOpacity(unsigned i, int u, float v) override {
        record("setLayerOpacity " + std::to_string(i) + " " + std::to_string(u) + " " + std::to_string(v));
    }
    void setLayerCompositingMode(int i, int m) override {
        record("setLayerCompositingMode " + std::to_string(i) + " " + std::to_string(m));
    }
    // Undo and redo are reported as unavailable whatever was called before.
    bool canUndo() override { return false; }
    bool canRedo() override { return false; }
    void clearUndoStack() override { record("clearUndoStack"); }
    void setLayerBaseRawData(int i, const HostByteArray& b, const HostObject& l) override {
        layerBases.push_back(b);
        lastListener = l;
        record("setLayerBaseRawData " + std::to_string(i) + (b ? " pixels" : " nil"));
    }
    // Of the four colour components only the first appears in the text, so a change in the others
    // cannot be seen in calls.
    void setPaper(const HostString& t, const float c[4], const HostString& a, const HostString& b, const HostObject& l,
                  int u) override {
        lastListener = l;
        record("setPaper " + str(t) + " " + std::to_string(c[0]) + " " + str(a) + " " + str(b) + " " + std::to_string(u));
    }
    void setMaskFileName(const HostString& n) override { record("setMaskFileName " + str(n)); }
    void setMaskPixels(const HostByteArray& d) override {
        maskPixels = d;
        record(std::string("setMaskPixels ") + (d ? "pixels" : "nil"));
    }
    // The calls whose text begins with prefix.
    std::vector<std::string> callsOf(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
};

// A wrapper over the recorder, ready unless a test says otherwise, with a 64 x 48 drawing
// and an editor screen whose canvas records redraws.
class WrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("OSTREL_HOME", (temp_.path() / "home").c_str(), 1);
        core::Paths::reset();
        // The file lies in the test's own temporary folder, so values stored by other tests cannot
        // show up.
        defaults_ = std::make_unique<core::UserDefaults>(temp_.path() / "defaults.plist");
        document_ = std::make_shared<FakeDocument>(64, 48);
        BriskoCurrentDocument::setCurrentDocument(document_);
        editor_ = std::make_shared<FakeEditor>();
        OstrelEditorServices::setCurrentViewController(editor_);
        // The constructor already calls the engine, so calls is not empty when a test begins.
        wrapper_ = core::make<BriskoEngineWrapper>(*defaults_, engine_.ref());
    }
    void TearDown() override {
        // Goes first, while the document, the editor and the defaults it was given still exist.
        wrapper_.reset();
        OstrelEditorServices::setCurrentViewController({});
        BriskoCurrentDocument::setCurrentDocument({});
        unsetenv("OSTREL_HOME");
        core::Paths::reset();
    }
    // Drops what construction and becoming ready have recorded, so that a test can compare the
    // whole list with just the calls it causes.
    void makeReady() {
        wrapper_->setReady(true);
        engine_.calls.clear();
    }
    // The mirror's layer names ("-" for unnamed), to compare whole mirrors at a glance.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& d : wrapper_->layersInfo()) {
            const core::Value& n = d[kLayerInfoNameKey];
            // A missing name and one that is no string look alike, and so would a layer really
            // called "-".
            out.push_back(n.isString() ? n.stringValue() : "-");
        }
        return out;
    }
    // The number of layers is set first, so that the indexes 0 to n.size() - 1 exist by the time
    // they are named.
    void nameAll(const std::vector<std::string>& n) {
        wrapper_->configureNumberOfLayers(n.size());
        for (size_t i = 0; i < n.size(); ++i) wrapper_->setLayerName_atIndex(core::Value(n[i]), int64_t(i));
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the defaults
    // stored in it. It also exists before SetUp, where derived fixtures already put files into it.
    TempDir temp_;
    std::unique_ptr<core::UserDefaults> defaults_;
    EngineRecorder engine_;
    std::shared_ptr<FakeDocument> document_;
    std::shared_ptr<FakeEditor> editor_;
    BriskoEngineWrapperRef wrapper_;
};

}  // namespace wrappertest
