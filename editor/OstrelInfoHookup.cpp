/*
 * Lets the info panel reach whichever editor screen is current without holding on to it.
 * registerInfoPanel() installs one bridge for the process and sets the opener behind the option
 * bar's "info" screen; each bridge call that needs the editor then looks it up afresh. With no
 * editor, the view getters return null and setColors() does nothing.
 */
#include "editor/OstrelInfoHookup.h"

#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelView.h"
#include "documents/OstrelFileManager.h"
#include "editor/OstrelOptionbarViewController.h"
#include "editor/OstrelViewController.h"
#include "editor/model/OstrelEditorHelp.h"
#include "info/OstrelInfoEditor.h"
#include "info/OstrelInfoView.h"
#include "platform/ui/Device.h"

namespace {

// The cast gives null when the current screen is some other controller, so callers test the
// result.
std::shared_ptr<OstrelViewController> editor() {
    return std::dynamic_pointer_cast<OstrelViewController>(OstrelEditorServices::currentViewController());
}

class EditorInfoBridge : public OstrelInfoEditor {
public:
    std::shared_ptr<ui::ViewController> editorViewController() override { return editor(); }
    ui::ViewRef pageHost() override {
        auto e = editor();
        if (!e) return nullptr;
        return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad ? e->view()
                                                                                             : e->containerView();
    }
    ui::ViewRef rootView() override {
        auto e = editor();
        return e ? e->view() : nullptr;
    }
    void infoViewControllerRequiresTutorial() override { OstrelEditorHelp::current().restartTutorial(); }
    void setColors(const std::vector<gfx::Color>& colors) override {
        if (auto e = editor()) e->setColors(colors);
    }
    // No editor or no canvas counts as idle, as there is no touch under way to wait for.
    bool isCanvasTouchIdle() const override {
        auto e = editor();
        auto c = e ? e->canvas() : nullptr;
        return !c || c->state() == OstrelViewTouchStateIdle;
    }
    bool isICloudReady() const override {
        auto files = OstrelFileManager::sharedFileManager();
        return files && files->isICloudReady();
    }
};

}  // namespace

void editorlayouts::registerInfoPanel() {
    OstrelInfoEditor::install(std::make_shared<EditorInfoBridge>());
    OstrelOptionbarViewController::setScreenOpener("info", [](const ui::ViewRef& host) { OstrelInfoView::showInfoOnView(host); });
}
