#pragma once
// A help popup for tests: it records the feedback it is asked to show. Install it with
// BriskoHelpPopup::setPresenter and remove it at the end of the test.

#include <string>
#include <vector>

#include "tutorial/BriskoHelpPopup.h"

namespace tutorialtest {

class FakeHelpPopup : public BriskoHelpPopupPresenter {
public:
    struct Feedback {
        ui::ViewRef view;
        std::string title, subtext;
        gfx::ImageRef icon;
        double displayTime = 0;
    };
    std::vector<Feedback> shown;
    void showFeedback(const ui::ViewRef& view, const std::string& title, const std::string& subtext,
                      const gfx::ImageRef& icon, double displayTime) override {
        shown.push_back({view, title, subtext, icon, displayTime});
    }
};

}  // namespace tutorialtest
