#pragma once
// The layouts of the info panel ("OstrelInfoView": the panel, its header, the preferences page
// with its switches and the finger-action buttons), registered once.

#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

// The preferences page: a bar with the title and the back button, then the preference rows
// stacked from the top (hidden rows take no room).
class OstrelPreferencesPageView : public ui::View {
    OSTREL_CLASS(OstrelPreferencesPageView, ui::View)
public:
    // Extra room above the bar (half the top safe-area inset on a phone).
    void setBarTopInset(double inset) {
        barTopInset_ = inset;
        setNeedsLayout();
    }
    double barTopInset() const { return barTopInset_; }
    void addRow(const ui::ViewRef& row, double height) { rows_.push_back({row, height}); }
    void setBar(ui::ViewRef bar) { bar_ = std::move(bar); }
    void setContent(ui::ViewRef content) { content_ = std::move(content); }
    void layoutSubviews() override;

private:
    struct Row {
        ui::ViewRef view;
        double height;
    };
    std::vector<Row> rows_;
    ui::ViewRef bar_, content_;
    double barTopInset_ = 0;
};

void registerInfoLayouts();
