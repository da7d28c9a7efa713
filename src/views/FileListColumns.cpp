#include "views/FileListColumns.h"

#include <algorithm>
#include <array>

namespace sorvandel::ListColumns {

using namespace Qt::StringLiterals;

namespace {

// One stored column's entry, as written below.
struct CatalogueEntry {
    FileListColumn column;
    const char16_t* title;
    double defaultWidth;
    double minimumWidth;
    bool sortable;
};

// Each stored column at its section. The default columns' widths add up, with the name's preferred width
// and the spacing, to what the list of the first window has beside the preview pane with a vertical
// scroll bar (about 770 points); a longer kind, say "平文テキストドキュメント", is cut short with "…".
constexpr CatalogueEntry entries[] = {
    {FileListColumn::name, u"名前", nameDefaultWidth, nameMinimumWidth, true},
    {FileListColumn::modificationDate, u"変更日", 170, 165, true},
    {FileListColumn::creationDate, u"作成日", 185, 165, false},
    {FileListColumn::lastOpenedDate, u"最後に開いた日", 195, 170, false},
    {FileListColumn::addedDate, u"追加日", 185, 165, false},
    {FileListColumn::fileSize, u"サイズ", 95, 85, true},
    {FileListColumn::kind, u"種類", 165, 120, true},
    {FileListColumn::tags, u"タグ", 90, 90, false},
    {FileListColumn::cloud, u"iCloud", 125, 95, false},
};

constexpr bool sameText(const char16_t* a, const char16_t* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The stored column whose raw value is `name`; -1 when none is.
constexpr int columnNamed(const char16_t* name) {
    const auto& names = RawValues<FileListColumn>::names;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (sameText(names[i], name))
            return int(i);
    }
    return -1;
}

constexpr bool everyColumnHasItsEntryInOrder() {
    if (std::size(entries) != std::size_t(storedColumnCount))
        return false;
    for (int i = 0; i < storedColumnCount; ++i) {
        if (section(entries[i].column) != i)
            return false;
    }
    return true;
}

// Sorting by a column and the column of a sort go both ways: every sort option names a sortable column,
// and every sortable column names a sort option.
constexpr bool sortOptionsAndSortableColumnsMatch() {
    int sortable = 0;
    for (const CatalogueEntry& entry : entries)
        sortable += entry.sortable ? 1 : 0;
    if (sortable != int(std::size(RawValues<FileSortOption>::names)))
        return false;
    for (const char16_t* option : RawValues<FileSortOption>::names) {
        const int column = columnNamed(option);
        if (column < 0 || !entries[column].sortable)
            return false;
    }
    return true;
}

// Checked once, as the program is built: a column added without its entry, or a sort option that names
// no column, fails the build rather than a lookup at run time.
static_assert(everyColumnHasItsEntryInOrder(), "every FileListColumn needs its catalogue entry, in order");
static_assert(sortOptionsAndSortableColumnsMatch(), "every sort option must name a sortable column");

const std::array<ListColumnSpec, sectionCount>& catalogue() {
    static const std::array<ListColumnSpec, sectionCount> specs = [] {
        std::array<ListColumnSpec, sectionCount> all{};
        for (const CatalogueEntry& entry : entries)
            all[std::size_t(section(entry.column))] = {toRawValue(entry.column),
                                                       QString::fromUtf16(entry.title), entry.defaultWidth,
                                                       entry.minimumWidth, entry.sortable};
        all[std::size_t(location)] = {u"location"_s, u"場所"_s, 200, 120, false};
        return all;
    }();
    return specs;
}

} // namespace

std::optional<FileListColumn> column(int section) {
    if (section < 0 || section >= storedColumnCount)
        return std::nullopt;
    return FileListColumn(section);
}

const ListColumnSpec& spec(int section) {
    return catalogue()[std::size_t(section)];
}

std::optional<FileSortOption> sortOption(int section) {
    if (section < 0 || section >= sectionCount || !spec(section).sortable)
        return std::nullopt;
    return fromRawValue<FileSortOption>(spec(section).rawValue);
}

int section(FileSortOption option) {
    return columnNamed(RawValues<FileSortOption>::names[std::size_t(option)]);
}

bool isDateColumn(int section) {
    const std::optional<FileListColumn> stored = column(section);
    return stored == FileListColumn::modificationDate || stored == FileListColumn::creationDate ||
           stored == FileListColumn::lastOpenedDate || stored == FileListColumn::addedDate;
}

NameColumnFill fillNameColumn(double available, double otherWidths, int visibleColumns,
                              double preferredNameWidth) {
    const double spacing = double(intercellWidth) * visibleColumns;
    NameColumnFill fill;
    fill.nameWidth = std::max({preferredNameWidth, nameMinimumWidth, available - otherWidths - spacing});
    const double needed = spacing + otherWidths + fill.nameWidth;
    fill.scrollsHorizontally = available + 0.5 < needed;
    fill.tableWidth = fill.scrollsHorizontally ? needed : available;
    return fill;
}

} // namespace sorvandel::ListColumns
