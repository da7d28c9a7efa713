#include "views/FileListColumns.h"

#include <algorithm>
#include <array>

namespace sorvandel::ListColumns {

using namespace Qt::StringLiterals;

namespace {

// Each stored column at its section, under its own raw value, then the location column. The default
// columns' widths add up, with the name's preferred width and the spacing, to what the list of the first
// window has beside the preview pane with a vertical scroll bar (about 770 points); a longer kind, say
// "平文テキストドキュメント", is cut short with "…".
const std::array<ListColumnSpec, sectionCount>& catalogue() {
    static const std::array<ListColumnSpec, sectionCount> specs = [] {
        std::array<ListColumnSpec, sectionCount> all{};
        const auto put = [&all](FileListColumn column, const QString& title, double defaultWidth,
                                double minimumWidth, bool sortable) {
            all[std::size_t(section(column))] = {toRawValue(column), title, defaultWidth, minimumWidth,
                                                 sortable};
        };
        put(FileListColumn::name, u"名前"_s, nameDefaultWidth, nameMinimumWidth, true);
        put(FileListColumn::modificationDate, u"変更日"_s, 170, 165, true);
        put(FileListColumn::creationDate, u"作成日"_s, 185, 165, false);
        put(FileListColumn::lastOpenedDate, u"最後に開いた日"_s, 195, 170, false);
        put(FileListColumn::addedDate, u"追加日"_s, 185, 165, false);
        put(FileListColumn::fileSize, u"サイズ"_s, 95, 85, true);
        put(FileListColumn::kind, u"種類"_s, 165, 120, true);
        put(FileListColumn::tags, u"タグ"_s, 90, 90, false);
        put(FileListColumn::cloud, u"iCloud"_s, 125, 95, false);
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
    return section(*fromRawValue<FileListColumn>(toRawValue(option)));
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
