/*
 * Default answers for the layers screens, looked up at call time from the current editor
 * controller or the services object, so the host keeps no state of its own. Callers reach it
 * through current(), which prefers an installed host. Without an editor the calls degrade quietly:
 * a null controller, a rotation of 0, a completion that runs straight away.
 */
#include "editor/model/BriskoLayersHost.h"

#include "canvas/BriskoEngineWrapperHosts.h"
#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelView.h"
#include "editor/model/OstrelEditorHelp.h"
#include "services/OstrelServices.h"

namespace {

std::shared_ptr<BriskoLayersHost>& installed() {
    static std::shared_ptr<BriskoLayersHost> host;
    return host;
}

std::shared_ptr<BriskoCanvasDisplay> canvasDisplay() {
    // The editor's view comes first; with no editor, or while its view is null, the services'
    // canvas stands in. That may be null too, so callers test the result.
    auto editor = OstrelEditorServices::currentViewController();
    if (auto c = editor ? editor->ostrelView() : nullptr) return c;
    return OstrelServices::current()->canvas;
}

}  // namespace

BriskoLayersHost& BriskoLayersHost::current() {
    static BriskoLayersHost fallback;
    // Take the reference afresh for each use: a later install() drops this holder's share of the
    // old host.
    auto& h = installed();
    return h ? *h : fallback;
}

void BriskoLayersHost::install(std::shared_ptr<BriskoLayersHost> host) { installed() = std::move(host); }

ui::ViewControllerRef BriskoLayersHost::editorViewController() {
    auto editor = OstrelEditorServices::currentViewController();
    return editor ? editor->editorViewController() : nullptr;
}

void BriskoLayersHost::resetCanvasFrame() {
    if (auto canvas = OstrelServices::current()->canvas) canvas->resetFrame();
}

void BriskoLayersHost::setCanvasNeedsDisplay() {
    if (auto c = canvasDisplay()) c->setNeedsDisplay();
}

void BriskoLayersHost::displayCanvasNow() {
    if (auto c = canvasDisplay()) {
        c->setNeedsDisplay();
        c->displayIfNeeded();
    }
}

void BriskoLayersHost::saveStartingNew_withCompletion(bool startNew, std::function<void()> completion) {
    if (auto editor = OstrelEditorServices::currentViewController())
        editor->saveStartingNew_withCompletion(startNew, std::move(completion));
    else if (completion)
        completion();
}

double BriskoLayersHost::currentRotation() const {
    auto editor = OstrelEditorServices::currentViewController();
    return editor ? editor->currentRotation() : 0;
}

void BriskoLayersHost::showOnboardingOnView(const ui::ViewRef& view, const std::string& type) {
    auto& help = OstrelEditorHelp::current();
    help.showOnBoarding_completion(help.prepareOnBoardingForView_type(view, type), nullptr);
}

void BriskoLayersHost::enableHelp() {
    auto& help = OstrelEditorHelp::current();
    help.setHelpDisabled(false);
    help.setOnboardingDisabled(false);
}

void BriskoLayersHost::showFeedback(const ui::ViewRef& view, const std::string& title, const std::string& subtext,
                                    double displayTime) {
    OstrelServices::current()->feedback()->showFeedback(view, title, subtext, nullptr, displayTime);
}
