/*
 * Holds the one installed help object; current() falls back to a do-nothing default before
 * install(), or after install() is given null.
 */
#include "editor/model/OstrelEditorHelp.h"

namespace {
std::shared_ptr<OstrelEditorHelp>& installed() {
    static std::shared_ptr<OstrelEditorHelp> h;
    return h;
}
}  // namespace

OstrelEditorHelp& OstrelEditorHelp::current() {
    static OstrelEditorHelp none;
    return installed() ? *installed() : none;
}

void OstrelEditorHelp::install(std::shared_ptr<OstrelEditorHelp> help) { installed() = std::move(help); }
