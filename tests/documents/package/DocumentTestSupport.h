/*
 * Builds a drawing, saves it and reads its pixels back on one thread. freshEngine has to run
 * before the other fixture helpers, because it sizes the engine and makes the wrapper; reopen
 * calls it and then loads the package found at the url. Work handed to the engine is followed by a
 * drawn frame, while saving and opening a document are waited for on the main run loop. The free
 * functions examine the result from outside the engine, as raw file bytes or through a python3
 * program.
 */
#pragma once
// A drawing on the real engine over the headless GL: an engine wrapper, an editor screen whose
// canvas runs the engine's frame, and a document saved and reopened by pumping the main run
// loop (the main thread never waits for a save).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "documents/BriskoDocument.h"
#include "documents/psd/PsdTree.h"
#include "engine/renderer.h"
#include "engine/snapshots.h"
#include "platform/core/RunLoop.h"
#include "platform/gl/HeadlessGL.h"
#include "tests/canvas/wrapper/WrapperFixture.h"
#include "tests/support/RecordingEngine.h"

namespace doctest {

using namespace wrappertest;

// The renderer, with the document's pixel requests counted.
struct CountingEngine : testsupport::RecordingEngine {
    CountingEngine() : RecordingEngine(OstrelEngine::renderer()) {}
    std::vector<int> layerRequests;
    int previewRequests = 0;
    void note(const char*, const std::string&) override {}
    // The request is counted first and then passed on, so the engine still answers it and the
    // document sees real pixels.
    void getLayerCurrentRawData(int i, const HostObject& l, int w, int h, int flag) override {
        layerRequests.push_back(i);
        next->getLayerCurrentRawData(i, l, w, h, flag);
    }
    void getPreviewRawData(const HostObject& l, int w, int h, int flag) override {
        ++previewRequests;
        next->getPreviewRawData(l, w, h, flag);
    }
    void clearCounts() {
        layerRequests.clear();
        previewRequests = 0;
    }
};

class DocumentGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::RunLoop::main();  // this thread is the main one
        gl::HeadlessGL& g = gl::HeadlessGL::shared();
        // GTEST_SKIP returns from SetUp, but gtest still calls TearDown, which therefore repeats
        // this check before touching the engine.
        if (!g.available()) GTEST_SKIP() << "no headless GL: " << g.error();
        ASSERT_TRUE(g.makeCurrent());
        // The home must be in the environment before Paths is reset, so that paths worked out from
        // here on lie in the temporary folder.
        setenv("OSTREL_HOME", (temp_.path() / "home").c_str(), 1);
        core::Paths::reset();
        defaults_ = std::make_unique<core::UserDefaults>(temp_.path() / "defaults.plist");
        editor_ = std::make_shared<FakeEditor>();
        // w_ and h_ are read when a frame is drawn, not now, so freshEngine can change the size
        // without setting a new callback.
        editor_->view->onDraw = [this] {
            gl::HeadlessGL::shared().defaultFramebuffer(w_, h_).bind();
            rendererDrawFrame();
        };
        OstrelEditorServices::setCurrentViewController(editor_);
    }
    void TearDown() override {
        if (!gl::HeadlessGL::shared().available()) return;
        BriskoDocument::setCurrentBriskoDocument(nullptr);
        // The wrapper is null when a test never called freshEngine. Otherwise it is told to stop
        // before the engine beneath it is reset.
        if (wrapper_) wrapper_->setReady(false);
        rendererSetUndoListener(nullptr);
        rendererReset();
        snapshotWaitForSaves(5000);  // joins the engine's snapshot saver: no finished thread left
        wrapper_.reset();
        OstrelEditorServices::setCurrentViewController({});
        unsetenv("OSTREL_HOME");
        core::Paths::reset();
    }

    // A fresh engine and wrapper of w x h with a new current document saving to url.
    BriskoDocumentRef freshEngine(int w, int h, const fs::path& url) {
        if (wrapper_) wrapper_->setReady(false);
        BriskoDocument::setCurrentBriskoDocument(nullptr);
        rendererSetUndoListener(nullptr);
        rendererReset();
        // Set before the first draw, because the frame callback, layer and pattern take their size
        // from these fields.
        w_ = w;
        h_ = h;
        gl::HeadlessGL::shared().defaultFramebuffer(w, h).bind();
        rendererInit(w, h, 1, 1);
        rendererSetViewSize(w, h, 1, 1);
        wrapper_ = core::make<BriskoEngineWrapper>(*defaults_, OstrelEngine::renderer());
        // The wrapper talks to the renderer directly and the document through counts_, so requests
        // made by the wrapper are not in the counts.
        auto doc = std::make_shared<BriskoDocument>(w, h, url, wrapper_, counts_.ref());
        BriskoDocument::setCurrentBriskoDocument(doc);
        wrapper_->setReady(true);
        // The first frame is drawn before the counts are cleared, so a test counts what it causes
        // itself.
        draw();
        counts_.clearCounts();
        return doc;
    }
    // A document opened from url into a fresh engine; the load's completion has run.
    BriskoDocumentRef reopen(const fs::path& url, int w, int h) {
        // Note the argument order: the url comes first in reopen and last in freshEngine.
        BriskoDocumentRef doc = freshEngine(w, h, url);
        bool opened = false, ok = false;
        doc->openWithCompletion([&](bool r) {
            opened = true;
            ok = r;
        });
        EXPECT_TRUE(core::RunLoop::main().runUntil([&] { return opened; }, 20));
        EXPECT_TRUE(ok) << doc->lastError().description;
        if (!ok) return doc;
        bool loaded = false;
        doc->loadDocumentImages([&] { loaded = true; });
        // This completion is driven by frames, not by the run loop, so up to 20 are drawn until it
        // reports.
        for (int i = 0; i < 20 && !loaded; ++i) draw();
        EXPECT_TRUE(loaded);
        draw();
        counts_.clearCounts();
        return doc;
    }
    bool save(const BriskoDocumentRef& doc, const fs::path& url) {
        // done says that the completion ran and ok what it reported, so a save that times out
        // returns false as well as failing the expectation.
        bool done = false, ok = false;
        doc->saveToURL(url, services::SaveOperation::ForOverwriting, [&](bool r) {
            done = true;
            ok = r;
        });
        EXPECT_TRUE(core::RunLoop::main().runUntil([&] { return done; }, 30));
        return ok;
    }
    void draw() {
        editor_->view->setNeedsDisplay();
        editor_->view->displayIfNeeded();
    }
    std::vector<uint8_t> layer(int index) {
        auto listener = core::make<core::Object>();
        std::vector<uint8_t> out;
        // The engine answers through this method name, with the pixels as the second argument. An
        // answer that isn't data gives an empty vector, as does no answer by the end of the frame.
        listener->setInstanceMethod("onLayerRawDataReady:", [&out](const core::Value& a) {
            out = a[1].isData() ? a[1].dataValue() : std::vector<uint8_t>{};
            return core::Value();
        });
        rendererGetLayerCurrentRawData(index, listener, w_, h_, 0);
        draw();
        return out;
    }
    std::vector<std::vector<uint8_t>> allLayers() {
        std::vector<std::vector<uint8_t>> out;
        for (int i = 0; i < rendererGetLayerCount(); ++i) out.push_back(layer(i));
        return out;
    }
    // Premultiplied pixels running through many (value, alpha) pairs, shifted by seed.
    std::vector<uint8_t> pattern(int seed, bool opaque = false) const {
        std::vector<uint8_t> px(size_t(w_) * h_ * 4);
        for (size_t i = 0; i < size_t(w_) * h_; ++i) {
            // With seed 1, pixel 2 gets alpha (14 + 1) % 256 = 15 and colours 17, 19 and 21 modulo
            // 16, which makes (1, 3, 5, 15). The modulus a + 1 keeps a colour from exceeding its
            // alpha, as premultiplied pixels require.
            const uint8_t a = opaque ? 255 : uint8_t((i * 7 + seed) % 256);
            for (int c = 0; c < 3; ++c) px[i * 4 + c] = a ? uint8_t((i * (c + 3) + seed * 11) % (a + 1)) : 0;
            px[i * 4 + 3] = a;
        }
        return px;
    }
    void loadPixels(int index, const std::vector<uint8_t>& px) {
        wrapper_->loadPixel_atIndex(std::make_shared<core::Data>(px), index);
        draw();
    }

    // Declared first and so destroyed last: the folder outlives the defaults whose file lies in
    // it.
    TempDir temp_;
    std::unique_ptr<core::UserDefaults> defaults_;
    std::shared_ptr<FakeEditor> editor_;
    BriskoEngineWrapperRef wrapper_;
    CountingEngine counts_;
    int w_ = 0, h_ = 0;
};

// Every file of a package by its path inside it ("QuickLook/Preview.jpg").
inline std::map<std::string, std::vector<uint8_t>> packageFiles(const fs::path& dir) {
    std::map<std::string, std::vector<uint8_t>> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        // Folders are skipped, so an empty one leaves no trace in the map.
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[fs::relative(e.path(), dir).string()] = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// Runs python3 with the program and answers its standard output.
inline std::string python(const std::string& program, const std::string& arg) {
    // The shell gets both strings between single quotes, so neither may contain one.
    const std::string cmd = "python3 -c '" + program + "' '" + arg + "'";
    std::string out;
    // If the pipe can't be opened the answer is an empty string. Error output and the exit status
    // are not part of the answer.
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

}  // namespace doctest
