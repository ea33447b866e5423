#include "canvas/OstrelEditorServices.h"

namespace {
// Main thread only, like the controller itself.
std::weak_ptr<OstrelEditorServices>& current() {
    static std::weak_ptr<OstrelEditorServices> controller;
    return controller;
}
}  // namespace

std::shared_ptr<OstrelEditorServices> OstrelEditorServices::currentViewController() { return current().lock(); }

std::shared_ptr<OstrelToolCanvas> OstrelEditorServices::currentToolCanvas() {
    auto editor = currentViewController();
    return editor ? editor->toolCanvas() : nullptr;
}

void OstrelEditorServices::setCurrentViewController(const std::weak_ptr<OstrelEditorServices>& controller) {
    current() = controller;
}
