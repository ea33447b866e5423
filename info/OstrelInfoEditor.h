#pragma once
// What the info panel, the preferences page, the promotion pages and the push alert ask of the
// editor screen. The editor installs the real one when it registers the info panel; until
// then current() answers with the defaults below (no screen, nothing to restart).

#include <memory>
#include <vector>

#include "platform/gfx/Color.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class OstrelInfoEditor {
public:
    virtual ~OstrelInfoEditor() = default;

    // The editor screen's controller, which presents alerts, popovers and the store sheet.
    virtual std::shared_ptr<ui::ViewController> editorViewController() { return nullptr; }
    // The view pages and panels go over: the editor's root view on a tablet, its container
    // on a phone.
    virtual ui::ViewRef pageHost() { return nullptr; }
    // The editor's root view (the push alert goes over it).
    virtual ui::ViewRef rootView() { return nullptr; }
    // infoViewControllerRequiresTutorial: restarts the tutorial.
    virtual void infoViewControllerRequiresTutorial() {}
    // The editor's setColors (the colour list after a reset).
    virtual void setColors(const std::vector<gfx::Color>& colors) { (void)colors; }
    // Whether the canvas reports force touch (no mouse or pen of a desktop does).
    virtual bool forceTouchAvailable() const { return false; }
    // Whether no finger is on the canvas (its touch state is idle).
    virtual bool isCanvasTouchIdle() const { return true; }
    // -[OstrelFileManager isICloudReady].
    virtual bool isICloudReady() const { return false; }

    static OstrelInfoEditor& current();
    static void install(std::shared_ptr<OstrelInfoEditor> editor);
};
