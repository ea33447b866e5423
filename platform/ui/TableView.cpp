/*
 * Places a table's rows and keeps cells only for those in view. Changing the data source, delegate
 * or row height just marks a reload; the next layout or count query runs reloadNow, which turns
 * the counts and heights into rowTops_. tile then compares those positions with the visible
 * bounds, pools the cells that left and asks the data source for the ones coming in. The dequeue
 * methods hand out cells from the same pools, so a cell's reuse identifier decides where it can be
 * used again.
 */
#include "platform/ui/TableView.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace ui {

// --- cells

void TableViewCell::postInit() {
    View::postInit();
    setBackgroundColor(gfx::Color::white());
    contentView_ = core::make<View>();
    addSubview(contentView_);
}

void TableViewCell::layoutSubviews() { contentView_->setFrame(gfx::Rect(gfx::Point(), bounds().size)); }

// --- set-up

std::shared_ptr<TableView> TableView::withFrame_style(const gfx::Rect& frame, TableViewStyle style) {
    auto t = core::make<TableView>();
    t->style_ = style;
    t->setFrame(frame);
    t->setShowsHorizontalScrollIndicator(false);
    t->setAlwaysBounceVertical(true);
    return t;
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> d) {
    dataSource_ = std::move(d);
    reloadData();
}

void TableView::setTableDelegate(const std::shared_ptr<TableViewDelegate>& d) {
    tableDelegate_ = d;
    setDelegate(d);
    reloadData();
}

void TableView::setRowHeight(double h) {
    rowHeight_ = h;
    reloadData();
}

void TableView::registerClass_forCellReuseIdentifier(CellFactory factory, const std::string& id) {
    factories_[id] = std::move(factory);
}

TableViewCellRef TableView::dequeueReusableCellWithIdentifier(const std::string& id) {
    auto& pool = pool_[id];
    if (!pool.empty()) {
        auto cell = pool.back();
        pool.pop_back();
        // Only pooled cells are told to prepare; a cell fresh from its factory has no earlier
        // content to drop.
        cell->prepareForReuse();
        return cell;
    }
    auto it = factories_.find(id);
    if (it == factories_.end()) return nullptr;
    auto cell = it->second();
    // The identifier must be set here, because the cell is later filed in the pool under it.
    if (cell) cell->setReuseIdentifier(id);
    return cell;
}

TableViewCellRef TableView::dequeueReusableCellWithIdentifier_forIndexPath(const std::string& id, const IndexPath&) {
    auto cell = dequeueReusableCellWithIdentifier(id);
    if (!cell) {
        core::logTagged("UI", "no cell class registered for the reuse identifier \"%s\"", id.c_str());
        cell = core::make<TableViewCell>();
        // With the identifier set, the plain cell also returns to this pool, and later requests
        // find it there without logging again.
        cell->setReuseIdentifier(id);
    }
    return cell;
}

// --- data

void TableView::reloadData() {
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::reloadNow() {
    // Cleared before the callbacks, so a data source that asks for the counts meanwhile gets the
    // sections measured so far instead of starting a second reload.
    needsReload_ = false;
    for (auto& [ip, cell] : visible_) {
        cell->removeFromSuperview();
        pool_[cell->reuseIdentifier()].push_back(cell);
    }
    visible_.clear();
    rowTops_.clear();
    auto ds = dataSource();
    double y = 0;
    if (ds) {
        auto delegate = tableDelegate();
        // A negative count is treated as zero, here and for the rows.
        const long sections = std::max(0L, ds->numberOfSectionsInTableView(*this));
        for (long s = 0; s < sections; ++s) {
            std::vector<double> tops;
            const long rows = std::max(0L, ds->tableView_numberOfRowsInSection(*this, s));
            for (long r = 0; r < rows; ++r) {
                tops.push_back(y);
                std::optional<double> h;
                if (delegate) h = delegate->tableView_heightForRowAtIndexPath(*this, IndexPath{s, r});
                y += std::max(0.0, h.value_or(rowHeight_));
            }
            // The closing entry gives the last row its height and makes the row count size minus
            // one. Two 44-point rows from 0 give {0, 44, 88}, and the next section starts at 88;
            // an empty section holds a single entry.
            tops.push_back(y);
            rowTops_.push_back(std::move(tops));
        }
    }
    setContentSize({bounds().size.width, y});
}

long TableView::numberOfSections() {
    if (needsReload_) reloadNow();
    return long(rowTops_.size());
}

long TableView::numberOfRowsInSection(long section) {
    if (needsReload_) reloadNow();
    if (section < 0 || section >= long(rowTops_.size())) return 0;
    return long(rowTops_[size_t(section)].size()) - 1;
}

gfx::Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) {
    // numberOfRowsInSection also runs a pending reload, so rowTops_ is current when read below. It
    // gives 0 for an unknown section, which ends in an empty rectangle.
    if (ip.row() < 0 || ip.row() >= numberOfRowsInSection(ip.section())) return {};
    const auto& tops = rowTops_[size_t(ip.section())];
    const double top = tops[size_t(ip.row())];
    return {0, top, bounds().size.width, tops[size_t(ip.row()) + 1] - top};
}

TableViewCellRef TableView::cellForRowAtIndexPath(const IndexPath& ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<TableViewCellRef> TableView::visibleCells() const {
    std::vector<TableViewCellRef> out;
    for (const auto& [ip, cell] : visible_) out.push_back(cell);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (const auto& [ip, cell] : visible_) out.push_back(ip);
    return out;
}

// --- tiling

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (needsReload_) reloadNow();
    tile();
}

void TableView::contentOffsetDidChange() {
    // With a reload pending the row positions are stale; the coming layout reloads and tiles in
    // one go.
    if (!needsReload_) tile();
}

void TableView::tile() {
    // A call that comes back while tiling, such as from a data source that scrolls the table, is
    // dropped, since the outer pass is still changing visible_.
    if (tiling_) return;
    tiling_ = true;
    // The bounds' origin serves as the scroll offset, so the rectangle compares directly with the
    // row tops.
    const gfx::Rect visibleRect = bounds();
    const double width = visibleRect.size.width;
    if (contentSize().width != width) setContentSize({width, contentSize().height});
    // The rows that intersect the visible part, with their frames.
    std::map<IndexPath, gfx::Rect> wanted;
    for (size_t s = 0; s < rowTops_.size(); ++s) {
        const auto& tops = rowTops_[s];
        for (size_t r = 0; r + 1 < tops.size(); ++r) {
            const double top = tops[r], height = tops[r + 1] - tops[r];
            // Rows that only touch an edge are left out. With 44-point rows and 44 to 144 visible,
            // row 0 ends at 44 and is skipped, while rows 1 to 3 are wanted. Rows without height
            // get no cell.
            if (height <= 0 || top + height <= visibleRect.minY() || top >= visibleRect.maxY()) continue;
            wanted[IndexPath{long(s), long(r)}] = {0, top, width, height};
        }
    }
    // Cells that left go back to their pools first, so the rows coming in can reuse them.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        pool_[it->second->reuseIdentifier()].push_back(it->second);
        it = visible_.erase(it);
    }
    auto ds = dataSource();
    for (const auto& [ip, frame] : wanted) {
        TableViewCellRef cell;
        // A row that stays in view keeps its cell and only has its frame renewed; the data source
        // is asked just for new rows.
        if (auto it = visible_.find(ip); it != visible_.end()) cell = it->second;
        else if (ds) cell = ds->tableView_cellForRowAtIndexPath(*this, ip);
        // A row without a cell is not recorded in visible_, so it is asked for again at the next
        // pass.
        if (!cell) continue;
        cell->setFrame(frame);
        // Index 0 puts the cell behind the table's other subviews.
        if (cell->superview().get() != this) insertSubview_atIndex(cell, 0);
        visible_[ip] = cell;
    }
    tiling_ = false;
}

// --- controller

TableViewRef TableViewController::tableView() {
    // Loading runs loadView, which fills table_; without it the first call could return null.
    loadViewIfNeeded();
    return table_;
}

void TableViewController::setTableView(const TableViewRef& table) {
    table_ = table;
    setView(table);
}

void TableViewController::loadView() {
    gfx::Rect frame(0, 0, 320, 480);
    if (auto w = Application::sharedApplication().keyWindow()) frame = w->bounds();
    auto table = TableView::withFrame_style(frame, tableStyle_);
    auto self = std::static_pointer_cast<TableViewController>(shared_from_this());
    // The table holds its data source and delegate weakly, so the controller can own the table
    // without a reference cycle.
    table->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    table->setTableDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    setTableView(table);
}

// The base reports no rows, so its table does not ask for this. A subclass that reports rows
// without overriding it shows blank cells.
TableViewCellRef TableViewController::tableView_cellForRowAtIndexPath(TableView&, const IndexPath&) {
    return core::make<TableViewCell>();
}

}  // namespace ui
