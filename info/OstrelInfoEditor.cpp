/*
 * Hands out one shared editor: the one install() stored last, or a plain default object when there
 * is none.
 */
#include "info/OstrelInfoEditor.h"

namespace {

std::shared_ptr<OstrelInfoEditor>& installed() {
    static std::shared_ptr<OstrelInfoEditor> e;
    return e;
}

}  // namespace

OstrelInfoEditor& OstrelInfoEditor::current() {
    static OstrelInfoEditor none;
    auto& e = installed();
    return e ? *e : none;
}

void OstrelInfoEditor::install(std::shared_ptr<OstrelInfoEditor> editor) { installed() = std::move(editor); }
