/*
 * Finds the open editor through the weak reference in the current services object, so a lookup
 * gives null once that editor has been destroyed.
 */
#include "canvas/OstrelEditorServices.h"

#include "services/OstrelServices.h"

std::shared_ptr<OstrelEditorServices> OstrelEditorServices::currentViewController() {
    return OstrelServices::current()->editor.lock();
}

std::shared_ptr<OstrelToolCanvas> OstrelEditorServices::currentToolCanvas() {
    auto editor = currentViewController();
    return editor ? editor->toolCanvas() : nullptr;
}

void OstrelEditorServices::setCurrentViewController(const std::weak_ptr<OstrelEditorServices>& controller) {
    OstrelServices::current()->editor = controller;
}
