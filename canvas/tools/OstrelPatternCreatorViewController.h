#pragma once
// The pattern creator: four templates (solid, staggered dots, squares, stripes); choosing one
// adds it as a custom pattern and makes it current.

#include <functional>
#include <memory>
#include <vector>

#include "canvas/OstrelPattern.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

class OstrelPatternCreatorViewController;

class OstrelPatternCreatorViewControllerDelegate {
public:
    virtual ~OstrelPatternCreatorViewControllerDelegate() = default;
    virtual void PatternCreatorWillDismiss_withNewPattern(OstrelPatternCreatorViewController&, bool) {}
};

class OstrelPatternCreatorViewController : public ui::ViewController {
    OSTREL_CLASS(OstrelPatternCreatorViewController, ui::ViewController)
public:
    struct Sources {
        // Adds the pattern to the store's custom patterns; answers its index in the list.
        std::function<int64_t(const OstrelPatternRef&)> addCustomPattern;
        std::function<void(int64_t)> setCurrentIndex;
        std::function<void()> updatePatternList;
        static Sources shared();
    };
    static void registerMethods(core::Methods<OstrelPatternCreatorViewController>& m);
    explicit OstrelPatternCreatorViewController(Sources sources = Sources::shared());

    // The four templates, built once.
    static const std::vector<OstrelPatternRef>& templates();

    void viewDidLoad() override;
    // Keeps the panel, the grid below its header and the close control fitted to the view.
    void viewDidLayoutSubviews() override;
    static constexpr const char* kSelectSelector = "select:";  // answered by the method below
    void select(const core::Value& sender);
    // With no sender (after a choice) the delegate hears that a pattern was added.
    void close(const core::Value& sender);

    void setDelegate(std::weak_ptr<OstrelPatternCreatorViewControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<ui::View> backgroundView;
    std::shared_ptr<ui::ScrollView> scrollView;
    std::shared_ptr<ui::View> selectedView;
    std::shared_ptr<ui::Button> closeButton;

private:
    Sources sources_;
    bool ownsLayout_ = false;  // the panel and the grid were made here, not by a layout
    std::weak_ptr<OstrelPatternCreatorViewControllerDelegate> delegate_;
};
