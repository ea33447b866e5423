/*
 * Finds a controller's colour host by casting its neighbours in turn; a parent that is no host
 * does not end the search. The pointer returned owns nothing, so it must not outlive that
 * controller.
 */
#include "editor/model/OstrelColorHost.h"

#include "platform/ui/ViewController.h"

OstrelColorHost* OstrelColorHost::hostOf(const ui::ViewController& controller) {
    if (auto parent = controller.parentViewController())
        if (auto* h = dynamic_cast<OstrelColorHost*>(parent.get())) return h;
    auto presenting = controller.presentingViewController();
    if (!presenting) return nullptr;
    if (auto* h = dynamic_cast<OstrelColorHost*>(presenting.get())) return h;
    if (auto* nav = dynamic_cast<ui::NavigationController*>(presenting.get()))
        if (auto top = nav->topViewController()) return dynamic_cast<OstrelColorHost*>(top.get());
    return nullptr;
}
