// The column half of the list view: the catalogue applied to the header (order, visibility, widths at the
// text size), external configuration changes, rescaling, publishing the user's moves and resizes, the
// header's column menu and the name column that fills the width.

#include "views/FileListDelegate.h"
#include "views/FileListModel.h"
#include "views/FileTableView.h"

#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <cmath>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

double baseRowHeight(DisplayDensity density) {
    switch (density) {
    case DisplayDensity::compact:
        return 20;
    case DisplayDensity::standard:
        return 25;
    case DisplayDensity::spacious:
        return 33;
    }
    // Reached when the value matches no enumerator; such a density gets the standard height.
    return 25;
}

// Widths are stored unscaled under the column's raw value, so callers multiply the result by
// scale(). A column without a stored width falls back to the catalogue's default.
double storedOrDefaultWidth(const ListViewColumnConfiguration& configuration, int section) {
    const ListColumnSpec& spec = ListColumns::spec(section);
    return configuration.widthsAtEighteenPoints.value(spec.rawValue, spec.defaultWidth);
}

} // namespace

// The gap is added after scaling and so keeps its size at every zoom. At scale 1.5 the standard
// density gives 25 * 1.5 = 37.5, rounded to 38, plus the gap.
int FileTableView::rowHeight() const {
    return std::max(1, int(std::lround(scale() * baseRowHeight(inputs().displayDensity)))) +
           ListColumns::intercellHeight;
}

// Reads m_appliedColumnConfiguration rather than the inputs, so callers that take over a new
// configuration must assign that member first. The minimum is not scaled, unlike that of the other
// columns.
double FileTableView::configuredNameColumnWidth() const {
    // Scaled as every other column: at a larger text or zoom the names need as much more room as the
    // rest, and the rows scroll sideways rather than cut the names short.
    const double stored =
        m_appliedColumnConfiguration.widthsAtEighteenPoints.value(u"name"_s, ListColumns::nameDefaultWidth);
    return std::max(ListColumns::nameMinimumWidth, stored * scale());
}

// Sections in the visual order the header should have. The location section follows the name even
// while it is hidden; showsRelativePath decides its visibility, not its place in this list.
QList<int> FileTableView::expectedColumns() const {
    QList<int> columns;
    for (FileListColumn column :
         ListViewColumnConfiguration::normalizedColumns(inputs().list.columnConfiguration.visibleColumns)) {
        columns.append(ListColumns::section(column));
        if (column == FileListColumn::name)
            columns.append(ListColumns::location);
    }
    return columns;
}

// Takes the content width without the gap that a header section includes. Skipping an equal size
// spares the header a needless resize and the signal that comes with it.
void FileTableView::setColumnWidth(int section, double width, double minimum) {
    const int wanted = int(std::lround(std::max(width, minimum))) + ListColumns::intercellWidth;
    if (horizontalHeader()->sectionSize(section) != wanted)
        horizontalHeader()->resizeSection(section, wanted);
}

void FileTableView::configureColumns() {
    // While this flag is set, onSectionMoved and onSectionResized ignore the header's signals, so
    // the view's own changes are not published as the user's. The former value is put back at the
    // end, which keeps nested use correct.
    const bool was = std::exchange(m_isApplyingColumns, true);
    QHeaderView* header = horizontalHeader();
    const QList<int> expected = expectedColumns();
    for (int section = 0; section < ListColumns::sectionCount; ++section) {
        const bool hidden =
            !expected.contains(section) || (section == ListColumns::location && !inputs().showsRelativePath);
        header->setSectionHidden(section, hidden);
    }
    // Fills the visual places from left to right: a section still to be placed sits further right,
    // so moving it leaves the settled ones alone. With A, B, C expected and C, A, B in the header,
    // A moves to 0 (A, C, B), then B to 1 (A, B, C).
    for (int visual = 0; visual < expected.size(); ++visual) {
        const int from = header->visualIndex(expected[visual]);
        if (from != visual)
            header->moveSection(from, visual);
    }
    const double factor = scale();
    for (int column : expected) {
        const ListColumnSpec& spec = ListColumns::spec(column);
        if (column == ListColumns::section(FileListColumn::name))
            setColumnWidth(column, configuredNameColumnWidth(), ListColumns::nameMinimumWidth);
        else if (column == ListColumns::location)
            setColumnWidth(column, spec.defaultWidth * factor, spec.minimumWidth * factor);
        else
            setColumnWidth(column, storedOrDefaultWidth(inputs().list.columnConfiguration, column) * factor,
                           spec.minimumWidth * factor);
    }
    // updateCustomization compares this list with expectedColumns() to tell whether the header
    // must be rebuilt.
    m_builtColumns = expected;
    m_isApplyingColumns = was;
    layoutNameColumn();
}

// Returns whether the visibility changed. m_builtColumns stays as it is, since it holds the
// location section in either state.
bool FileTableView::updateLocationColumnVisibility() {
    const bool hidden = !inputs().showsRelativePath;
    const int section = ListColumns::location;
    if (horizontalHeader()->isSectionHidden(section) == hidden)
        return false;
    const bool was = std::exchange(m_isApplyingColumns, true);
    horizontalHeader()->setSectionHidden(section, hidden);
    m_isApplyingColumns = was;
    layoutNameColumn();
    return true;
}

bool FileTableView::applyExternalColumnConfigurationIfNeeded() {
    if (m_appliedColumnConfiguration == inputs().list.columnConfiguration)
        return false;
    // Must come before the loop, because configuredNameColumnWidth() reads the applied
    // configuration. A configuration published by this view was already stored here, so its return
    // through the inputs ends at the comparison above and resizes nothing.
    m_appliedColumnConfiguration = inputs().list.columnConfiguration;
    const bool was = std::exchange(m_isApplyingColumns, true);
    const double factor = scale();
    for (int column : m_builtColumns) {
        if (column == ListColumns::location)
            continue;
        if (column == ListColumns::section(FileListColumn::name))
            setColumnWidth(column, configuredNameColumnWidth(), ListColumns::nameMinimumWidth);
        else
            setColumnWidth(column, storedOrDefaultWidth(m_appliedColumnConfiguration, column) * factor,
                           ListColumns::spec(column).minimumWidth * factor);
    }
    m_isApplyingColumns = was;
    layoutNameColumn();
    return true;
}

// Rescales from the widths now in the header, not from the stored ones: a content width of 120 at
// scale 1 becomes 180 at scale 1.5. An applied scale of zero or less gives no ratio to work with,
// so nothing is done.
void FileTableView::scaleNonNameColumnsIfNeeded() {
    const double factor = scale();
    if (m_appliedNonNameScale <= 0 || std::abs(factor - m_appliedNonNameScale) <= 0.0001)
        return;
    const bool was = std::exchange(m_isApplyingColumns, true);
    for (int column : m_builtColumns) {
        // The name column is left to layoutNameColumn(), which works its width out afresh from the
        // configured width and the scale.
        if (column == ListColumns::section(FileListColumn::name))
            continue;
        const double current = horizontalHeader()->sectionSize(column) - ListColumns::intercellWidth;
        setColumnWidth(column, current * factor / m_appliedNonNameScale,
                       ListColumns::spec(column).minimumWidth * factor);
    }
    m_appliedNonNameScale = factor;
    m_isApplyingColumns = was;
    layoutNameColumn();
}

void FileTableView::updateCustomization() {
    if (expectedColumns() != m_builtColumns) {
        // Stored before configureColumns(), which takes the name width from it.
        m_appliedColumnConfiguration = inputs().list.columnConfiguration;
        configureColumns();
        // Both this branch and the next have just set widths at the current scale. Recording it
        // keeps the following update from scaling them a second time.
        m_appliedNonNameScale = scale();
    } else if (applyExternalColumnConfigurationIfNeeded()) {
        m_appliedNonNameScale = scale();
    } else {
        scaleNonNameColumnsIfNeeded();
    }
    if (verticalHeader()->defaultSectionSize() != rowHeight())
        verticalHeader()->setDefaultSectionSize(rowHeight());
    if (std::abs(m_appliedContentScale - scale()) > 0.0001 || m_delegate->scale() != scale()) {
        m_appliedContentScale = scale();
        m_delegate->setScale(scale(), inputs().uiZoomScale);
        // Icons follow the interface zoom alone, whereas row heights and column widths follow
        // scale().
        m_model->setIconSize(QSizeF(24, 24) * inputs().uiZoomScale);
        viewport()->update();
    }
    layoutNameColumn();
}

// Without visibleColumns the current column list is kept, as after a resize. The widths start from
// the configured ones, so hidden columns keep theirs, and shown columns are overwritten with their
// header size divided by the scale: 180 at scale 1.5 is stored as 120.
void FileTableView::publishColumnConfiguration(const std::optional<QList<FileListColumn>>& visibleColumns) {
    ListViewColumnConfiguration next;
    next.visibleColumns = visibleColumns.value_or(inputs().list.columnConfiguration.visibleColumns);
    next.widthsAtEighteenPoints = inputs().list.columnConfiguration.widthsAtEighteenPoints;
    // Keeps the division below defined should the scale be zero.
    const double divisor = std::max(scale(), 0.0001);
    QHeaderView* header = horizontalHeader();
    for (int section = 0; section < ListColumns::sectionCount; ++section) {
        if (section == ListColumns::location || header->isSectionHidden(section))
            continue;
        const int columnWidth = header->sectionSize(section) - ListColumns::intercellWidth;
        const double width = columnWidth / divisor;
        if (std::isfinite(width) && width > 0)
            next.widthsAtEighteenPoints.insert(ListColumns::spec(section).rawValue, width);
    }
    if (next == inputs().list.columnConfiguration)
        return;
    // Recorded before the request goes out, so that the same configuration arriving through the
    // inputs is recognised as already applied.
    m_appliedColumnConfiguration = next;
    if (FileItemViewRequests* requests = m_controller->requests())
        requests->changeColumnConfiguration(next);
}

void FileTableView::onSectionMoved() {
    if (m_isApplyingColumns)
        return;
    QHeaderView* header = horizontalHeader();
    QList<FileListColumn> order;
    QList<int> built;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        // A hidden location section is still collected, because m_builtColumns contains it as
        // well; leaving it out would make the comparison at the end fail on every move.
        if (section != ListColumns::location && header->isSectionHidden(section))
            continue;
        built.append(section);
        if (const auto listColumn = ListColumns::column(section); listColumn && !order.contains(*listColumn))
            order.append(*listColumn);
    }
    const QList<FileListColumn> normalized = ListViewColumnConfiguration::normalizedColumns(order);
    // The drag changed nothing that can be stored, for instance when just the location section was
    // moved, so the header is put back. This waits for the event loop, letting the header finish
    // the current move before its sections are moved again.
    if (normalized == inputs().list.columnConfiguration.visibleColumns) {
        // The name column (and the location column behind it) go back to the front.
        QTimer::singleShot(0, this, [this] { configureColumns(); });
        return;
    }
    // Set before publishing, so that updateCustomization() finds the expected columns already
    // built when the new order arrives.
    m_builtColumns.clear();
    for (FileListColumn column : normalized) {
        m_builtColumns.append(ListColumns::section(column));
        if (column == FileListColumn::name)
            m_builtColumns.append(ListColumns::location);
    }
    publishColumnConfiguration(normalized);
    // The stored order can differ from what the header shows. Dropping B between the name and
    // location sections leaves name, B, location, A in the header, while the list built above has
    // the location directly after the name; the header is then rearranged.
    if (m_builtColumns != built)
        QTimer::singleShot(0, this, [this] { configureColumns(); });
}

void FileTableView::onSectionResized(int section) {
    // Besides the view's own column changes, this skips the resizes layoutNameColumn() makes while
    // filling the width.
    if (m_isApplyingColumns || m_isApplyingAutomaticLayout || !m_controller->hasInputs())
        return;
    if (section < 0 || section >= ListColumns::sectionCount)
        return;
    const double minimum = section == ListColumns::section(FileListColumn::name)
                               ? ListColumns::nameMinimumWidth
                               : ListColumns::spec(section).minimumWidth * scale();
    const int minimumSection = int(std::lround(minimum)) + ListColumns::intercellWidth;
    if (horizontalHeader()->sectionSize(section) < minimumSection) {
        // The flag keeps this correction from entering the handler again, so the width is
        // published once, after it has been raised to the minimum.
        const bool was = std::exchange(m_isApplyingColumns, true);
        horizontalHeader()->resizeSection(section, minimumSection);
        m_isApplyingColumns = was;
    }
    publishColumnConfiguration(std::nullopt);
    // Comes after publishing, since the name width is computed from the configuration that
    // publishing may have replaced.
    layoutNameColumn();
}

// The caller owns the menu. Check marks are read from the inputs here and do not follow later
// changes, so a menu has to be built for each opening.
std::unique_ptr<QMenu> FileTableView::makeHeaderColumnMenu() {
    auto menu = std::make_unique<QMenu>(u"表示列"_s);
    menu->setObjectName(u"columnMenu"_s);
    menu->setTitle(u"表示列"_s);
    for (FileListColumn column : allCases<FileListColumn>()) {
        QString title = ListColumns::spec(column).title;
        if (isAlwaysEmptyOnLinux(column))
            title += alwaysEmptyOnLinuxNote();
        QAction* action = menu->addAction(title);
        action->setObjectName(u"column-"_s + toRawValue(column));
        action->setCheckable(true);
        action->setChecked(inputs().list.columnConfiguration.visibleColumns.contains(column));
        action->setEnabled(column != FileListColumn::name);
        connect(action, &QAction::triggered, this, [this, column] { toggleColumn(column); });
    }
    return menu;
}

// Leaves the header and m_builtColumns untouched: once the inputs carry the new list,
// updateCustomization() sees the difference and rebuilds. The widths are passed on unchanged, so a
// column shown again gets its former width.
void FileTableView::toggleColumn(FileListColumn column) {
    QList<FileListColumn> columns = inputs().list.columnConfiguration.visibleColumns;
    if (!columns.contains(column))
        columns.append(column);
    else if (column == FileListColumn::name)
        return;
    else
        columns.removeAll(column);
    columns = ListViewColumnConfiguration::normalizedColumns(columns);
    if (columns == inputs().list.columnConfiguration.visibleColumns)
        return;
    m_appliedColumnConfiguration = {columns, inputs().list.columnConfiguration.widthsAtEighteenPoints};
    if (FileItemViewRequests* requests = m_controller->requests())
        requests->changeColumnConfiguration(m_appliedColumnConfiguration);
}

// Sizes the name column against the width the other visible columns leave. The flag stops
// recursion, as resizing a section can lead back here through updateGeometries().
void FileTableView::layoutNameColumn() {
    if (!m_controller->hasInputs() || m_isApplyingAutomaticLayout)
        return;
    const bool was = std::exchange(m_isApplyingAutomaticLayout, true);
    QHeaderView* header = horizontalHeader();
    const int nameSection = ListColumns::section(FileListColumn::name);
    // A new name width can show or hide a scroll bar and so change the viewport's width, which
    // calls for another pass. It ends when the width holds still; the limit of four stops a scroll
    // bar that keeps coming and going.
    for (int pass = 0; pass < 4; ++pass) {
        const int available = viewport()->width();
        if (available <= 0)
            break;
        int others = 0;
        int visible = 0;
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section))
                continue;
            ++visible;
            // The gaps are left out of this sum and passed on as the number of visible sections
            // instead.
            if (section != nameSection)
                others += header->sectionSize(section) - ListColumns::intercellWidth;
        }
        const double nameWidth =
            ListColumns::fillNameColumn(available, others, visible, configuredNameColumnWidth()).nameWidth;
        // Rounded down, since rounding up could make the columns a pixel wider than the viewport
        // and bring in a horizontal scroll bar.
        const int nameSectionWidth = int(std::floor(nameWidth)) + ListColumns::intercellWidth;
        if (header->sectionSize(nameSection) != nameSectionWidth)
            header->resizeSection(nameSection, nameSectionWidth);
        // The qualified call runs the base layout directly, bringing the viewport width up to date
        // for the check below.
        QTableView::updateGeometries();
        if (viewport()->width() == available)
            break;
    }
    m_isApplyingAutomaticLayout = was;
}

void FileTableView::updateGeometries() {
    // The base class goes first so that layoutNameColumn() measures the viewport with the scroll
    // bars already placed.
    QTableView::updateGeometries();
    layoutNameColumn();
}

void FileTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    layoutNameColumn();
    // A new height changes which rows are shown, and with them the range whose lazy values are
    // kept.
    retainVisibleLazyRequests();
}

} // namespace sorvandel
