#pragma once
// A feedback and help presenter for tests: it records what it is asked to show. Install it
// with OstrelServices::setFeedback (or BriskoHelpPopup::setPresenter) on the test's services.

#include <functional>
#include <string>
#include <vector>

#include "services/OstrelServices.h"

namespace testsupport {

class FakeFeedback : public OstrelFeedbackPresenter {
public:
    struct Feedback {
        ui::ViewRef view;
        std::string title, subtext;
        gfx::ImageRef icon;
        double displayTime = 0;
    };
    std::vector<Feedback> shown;
    std::function<void(const Feedback&)> onShow;  // also called with each one when set
    void showFeedback(const ui::ViewRef& view, const std::string& title, const std::string& subtext,
                      const gfx::ImageRef& icon, double displayTime) override {
        shown.push_back({view, title, subtext, icon, displayTime});
        if (onShow) onShow(shown.back());
    }
};

}  // namespace testsupport
