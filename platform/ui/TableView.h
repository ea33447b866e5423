#pragma once
// A table view: one column of rows in sections, made by its data source and reused as they
// scroll out of view, and the table view controller whose view it is.
//
// reloadData asks nothing at once: the counts, the heights and the visible cells are asked for
// at the next layout (layoutIfNeeded, or the commit at the end of the run-loop turn), as on the
// platform. Rows are placed one under the other with the height the delegate answers (else
// rowHeight); cells are made only for rows that intersect the visible part, and a cell that
// leaves it goes back to the pool of its reuse identifier. Rows are not selectable: what a row
// offers is done by the controls its cell holds.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace ui {

class TableView;

// The platform's numbers.
enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewCellStyle { Default = 0 };
enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2, Default = 3 };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1 };

class TableViewCell : public View {
    OSTREL_CLASS(TableViewCell, View)
public:
    void postInit();
    const ViewRef& contentView() const { return contentView_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }
    virtual void prepareForReuse() {}
    void layoutSubviews() override;

    // For the table view.
    void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }

private:
    ViewRef contentView_;
    std::string reuseIdentifier_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
};
using TableViewCellRef = std::shared_ptr<TableViewCell>;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(TableView&) { return 1; }
    virtual long tableView_numberOfRowsInSection(TableView&, long section) = 0;
    virtual TableViewCellRef tableView_cellForRowAtIndexPath(TableView&, const IndexPath&) = 0;
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // Empty means "not implemented": the table's rowHeight.
    virtual std::optional<double> tableView_heightForRowAtIndexPath(TableView&, const IndexPath&) { return std::nullopt; }
};

class TableView : public ScrollView {
    OSTREL_CLASS(TableView, ScrollView)
public:
    using CellFactory = std::function<TableViewCellRef()>;
    static std::shared_ptr<TableView> withFrame_style(const gfx::Rect& frame, TableViewStyle style);

    TableViewStyle style() const { return style_; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> d);
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }
    // Also the scroll view's delegate.
    void setTableDelegate(const std::shared_ptr<TableViewDelegate>& d);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle s) { separatorStyle_ = s; }

    // --- cells
    void registerClass_forCellReuseIdentifier(CellFactory factory, const std::string& id);
    template <class T>
    void registerCellClass(const std::string& id) {
        registerClass_forCellReuseIdentifier([] { return core::make<T>(); }, id);
    }
    // A reused cell (after prepareForReuse) or a new one; an identifier nobody registered is
    // logged and gives a plain cell.
    TableViewCellRef dequeueReusableCellWithIdentifier_forIndexPath(const std::string& id, const IndexPath& ip);
    // A reused cell, or null when the pool is empty and nothing is registered.
    TableViewCellRef dequeueReusableCellWithIdentifier(const std::string& id);

    // --- data
    void reloadData();
    // The counts as of the last reload (asked for now when a reload is pending).
    long numberOfSections();
    long numberOfRowsInSection(long section);
    // In content coordinates.
    gfx::Rect rectForRowAtIndexPath(const IndexPath& ip);
    TableViewCellRef cellForRowAtIndexPath(const IndexPath& ip) const;
    std::vector<TableViewCellRef> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange() override;

private:
    void reloadNow();
    void tile();

    TableViewStyle style_ = TableViewStyle::Plain;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    double rowHeight_ = 44;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    std::map<std::string, CellFactory> factories_;
    std::map<std::string, std::vector<TableViewCellRef>> pool_;
    bool needsReload_ = true;
    bool tiling_ = false;
    // Per section, the y of each row's top and, last, the section's end.
    std::vector<std::vector<double>> rowTops_;
    std::map<IndexPath, TableViewCellRef> visible_;
};
using TableViewRef = std::shared_ptr<TableView>;

// A controller whose view is a table view, and the table's data source and delegate.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    OSTREL_CLASS(TableViewController, ViewController)
public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain) : tableStyle_(style) {}
    // The controller's view (loads it).
    TableViewRef tableView();
    // Replaces the table view (and the controller's view).
    void setTableView(const TableViewRef& table);
    void loadView() override;

    long tableView_numberOfRowsInSection(TableView&, long) override { return 0; }
    TableViewCellRef tableView_cellForRowAtIndexPath(TableView&, const IndexPath&) override;

private:
    TableViewStyle tableStyle_;
    TableViewRef table_;
};

}  // namespace ui
