// The toolbar meets its popups here: it calls in through OstrelToolbarPopups, the popups call
// back through OstrelToolbarPopupsHost, and this adapter joins the two for one toolbar.
#include "editor/OstrelToolbarViewController.h"
#include "editor/controls/OstrelToolbarPopupsController.h"

namespace {

// Holds the popups controller strongly and the toolbar weakly, and gives the controller only a
// weak pointer to itself as host. A toolbar that keeps this adapter alive therefore makes no
// ownership cycle through it.
class ToolbarPopups : public OstrelToolbarPopups, public OstrelToolbarPopupsHost {
public:
    // Built in two steps, because the controller needs a weak pointer to an adapter that a
    // shared_ptr already owns. The toolbar must be shared-owned too, so its constructor is too
    // early to call this.
    static std::shared_ptr<ToolbarPopups> make(OstrelToolbarViewController& bar) {
        auto p = std::make_shared<ToolbarPopups>();
        p->bar_ = std::static_pointer_cast<OstrelToolbarViewController>(bar.shared_from_this());
        p->popups_ = core::make<OstrelToolbarPopupsController>(std::weak_ptr<OstrelToolbarPopupsHost>(p));
        return p;
    }
    const std::shared_ptr<OstrelToolbarPopupsController>& controller() const { return popups_; }

    // ---- The toolbar calls in -----------------------------------------------------------------
    void addEditorIfNeeded() override { popups_->addEditorIfNeeded(); }
    void editSize(const std::shared_ptr<OstrelAnimatingButton>& button) override { popups_->editSize(button); }
    void showPatternSelector() override { popups_->showPatternSelector(); }
    void showPatternEditor() override { popups_->showPatternEditor(); }
    void toolSettingsDidBeginUpdating() override { popups_->toolSettingsDidBeginUpdating(); }
    void toolSettingsDidEndUpdating() override { popups_->toolSettingsDidEndUpdating(); }

    // ---- The popups call back -----------------------------------------------------------------
    std::shared_ptr<OstrelUserDefaults> popupsStore() override {
        // The lock keeps the toolbar alive for the length of the call; once it is gone the popups
        // get a null store.
        auto bar = bar_.lock();
        return bar ? bar->store() : nullptr;
    }
    void selectSize(const std::shared_ptr<ui::Button>& button) override {
        if (auto bar = bar_.lock()) bar->selectSize(core::Value(button));
    }
    void updateFillToolBlendButton() override {
        if (auto bar = bar_.lock()) bar->updateFillToolBlendButton();
    }
    ui::ViewRef popupHostView() override {
        auto bar = bar_.lock();
        // A missing toolbar or a missing editor both end in a null host view.
        auto editor = bar ? bar->editor() : nullptr;
        return editor ? editor->hostView() : nullptr;
    }

private:
    std::weak_ptr<OstrelToolbarViewController> bar_;
    std::shared_ptr<OstrelToolbarPopupsController> popups_;
};

}  // namespace

std::shared_ptr<OstrelToolbarPopupsController> toolbarPopupsController(const OstrelToolbarViewController& bar) {
    // ToolbarPopups is local to this file, so the cast has to happen here. A toolbar with no
    // popups, or with another implementation of the interface, gives null.
    auto p = std::dynamic_pointer_cast<ToolbarPopups>(bar.popups());
    return p ? p->controller() : nullptr;
}

void editorlayouts::installToolbarPopups() {
    OstrelToolbarViewController::setPopupsFactory(
        [](OstrelToolbarViewController& bar) -> std::shared_ptr<OstrelToolbarPopups> { return ToolbarPopups::make(bar); });
}
