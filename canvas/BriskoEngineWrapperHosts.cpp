#include "canvas/BriskoEngineWrapperHosts.h"

namespace {
// Main thread only, like every user of these.
std::weak_ptr<BriskoCurrentDocument>& documentSlot() {
    static std::weak_ptr<BriskoCurrentDocument> slot;
    return slot;
}
}  // namespace

std::shared_ptr<BriskoCurrentDocument> BriskoCurrentDocument::currentDocument() { return documentSlot().lock(); }
void BriskoCurrentDocument::setCurrentDocument(const std::weak_ptr<BriskoCurrentDocument>& document) {
    documentSlot() = document;
}
