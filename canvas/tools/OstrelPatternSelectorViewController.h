#pragma once
// The pattern selector: every pattern of the pattern list as a round swatch in a horizontally
// scrolling grid, the ring around the current one and an add button after the last.

#include <functional>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

class OstrelPatternSelectorViewController;

class OstrelPatternSelectorViewControllerDelegate {
public:
    virtual ~OstrelPatternSelectorViewControllerDelegate() = default;
    virtual void patternSelectorWillDismiss(OstrelPatternSelectorViewController&) {}
    virtual void patternSelectorCallCreator(OstrelPatternSelectorViewController&) {}
};

// The values of pattern i as the store keeps them, and the current index (the store's size).
struct OstrelPatternValues {
    int32_t type = 0;
    float opacity = 1, width = 1, orientation = 0;
    int64_t spacing = 1;
};

class OstrelPatternSelectorViewController : public ui::ViewController {
    OSTREL_CLASS(OstrelPatternSelectorViewController, ui::ViewController)
public:
    struct Sources {
        std::function<int64_t()> numberOfPatterns;
        std::function<OstrelPatternValues(int64_t)> valuesForIndex;
        std::function<int64_t()> currentIndex;
        std::function<void(int64_t)> setCurrentIndex;
        static Sources shared();
    };
    static void registerMethods(core::Methods<OstrelPatternSelectorViewController>& m);
    explicit OstrelPatternSelectorViewController(Sources sources = Sources::shared());

    void viewDidLoad() override;
    // Keeps the panel, the grid below its header and the close control fitted to the view.
    void viewDidLayoutSubviews() override;
    static constexpr const char* kSelectSelector = "select:";  // answered by the method below
    void select(const core::Value& sender);
    static constexpr const char* kAddPatternSelector = "addPattern:";  // answered by the method below
    void addPattern(const core::Value& sender);
    void close(const core::Value& sender);

    void setDelegate(std::weak_ptr<OstrelPatternSelectorViewControllerDelegate> d) { delegate_ = std::move(d); }
    // Outlets; made in viewDidLoad when no layout supplied them.
    std::shared_ptr<ui::View> backgroundView;
    std::shared_ptr<ui::ScrollView> scrollView;
    std::shared_ptr<ui::View> selectedView;
    std::shared_ptr<ui::Button> closeButton;
    std::shared_ptr<ui::Button> addButton;

private:
    Sources sources_;
    bool ownsLayout_ = false;  // the panel and the grid were made here, not by a layout
    std::weak_ptr<OstrelPatternSelectorViewControllerDelegate> delegate_;
};
