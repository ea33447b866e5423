// The editor's commands for the tool controls: the tool menu (the colour editor is in
// OstrelViewControllerPalette.cpp).
#include <map>

#include "editor/OstrelToolMenuViewController.h"
#include "editor/OstrelToolbarViewController.h"
#include "editor/OstrelViewController.h"
#include "platform/ui/LayoutRegistry.h"

void OstrelViewController::show_toolSelectorAnimated(bool show, bool) {
    // toolMenu has a more general type, so each method here casts it and treats a failed cast like
    // an absent menu.
    auto current = std::dynamic_pointer_cast<OstrelToolMenuViewController>(toolMenu);
    if (!show) {
        if (current) current->close(core::Value());
        return;
    }
    // A menu that is held but no longer visible does not block a new one, which then replaces it.
    if (current && current->isVisible()) return;
    auto root = viewIfLoaded();
    if (!root) return;
    auto menu = std::dynamic_pointer_cast<OstrelToolMenuViewController>(
        ui::LayoutRegistry::instantiateViewControllerWithIdentifier("Main", "OstrelToolMenuViewController"));
    if (!menu) return;
    auto self = std::static_pointer_cast<OstrelViewController>(shared_from_this());
    auto bar = std::dynamic_pointer_cast<OstrelToolbarViewController>(toolBar_);
    // The toolbar's own editor object is shared when there is one, so both controls send their
    // commands the same way.
    if (bar && bar->editor()) menu->setEditor(bar->editor());
    else menu->keepEditor(makeToolbarEditor(self));  // no toolbar: the menu's own way here
    // The pointer may be null here, when the editor has no toolbar of this type.
    menu->setToolbar(bar);
    toolMenu = menu;
    auto v = menu->view();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The appearance calls are made by hand around adding the view: this one before it,
    // viewDidAppear after it.
    menu->viewWillAppear(true);
    root->addSubview(v);
    std::map<std::string, std::shared_ptr<ui::LayoutItem>> views{{"toolMenuView", v}};
    for (const char* format : {"H:|[toolMenuView]|", "V:|[toolMenuView]|"})
        root->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat_options_metrics_views(format, 0, {}, views));
    // Resolves the new constraints at once, so the menu has its full size by the time
    // viewDidAppear runs.
    root->layoutIfNeeded();
    menu->viewDidAppear(true);
}

std::shared_ptr<ui::Button> OstrelViewController::getToolCellAtIndex(int64_t tool) const {
    auto menu = std::dynamic_pointer_cast<OstrelToolMenuViewController>(toolMenu);
    // Gives null until a menu has been created, so callers must check the result.
    return menu ? menu->getButtonForTool(tool) : nullptr;
}

bool OstrelViewController::isToolBoxOpen() const {
    auto menu = std::dynamic_pointer_cast<OstrelToolMenuViewController>(toolMenu);
    // Holding a menu is not enough: one that has been closed but is still referenced counts as not
    // open.
    return menu && menu->isVisible();
}
