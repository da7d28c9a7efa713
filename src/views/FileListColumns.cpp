#include "views/FileListColumns.h"

#include <algorithm>
#include <array>

namespace sorvandel::ListColumns {

using namespace Qt::StringLiterals;

namespace {

const std::array<ListColumnSpec, columnIdentifierCount>& catalogue() {
    static const std::array<ListColumnSpec, columnIdentifierCount> specs{{
        {ColumnIdentifier::name, u"name"_s, u"名前"_s, nameDefaultWidth, nameMinimumWidth, true},
        {ColumnIdentifier::location, u"location"_s, u"場所"_s, 200, 120, false},
        {ColumnIdentifier::modificationDate, u"modificationDate"_s, u"変更日"_s, 185, 165, true},
        {ColumnIdentifier::creationDate, u"creationDate"_s, u"作成日"_s, 185, 165, false},
        {ColumnIdentifier::lastOpenedDate, u"lastOpenedDate"_s, u"最後に開いた日"_s, 195, 170, false},
        {ColumnIdentifier::addedDate, u"addedDate"_s, u"追加日"_s, 185, 165, false},
        {ColumnIdentifier::fileSize, u"fileSize"_s, u"サイズ"_s, 105, 85, true},
        // Wide enough for the longer common kinds ("平文テキストドキュメント", "Excel 2007 スプレッドシート")
        // at the reference size.
        {ColumnIdentifier::kind, u"kind"_s, u"種類"_s, 260, 120, true},
        {ColumnIdentifier::tags, u"tags"_s, u"タグ"_s, 150, 90, false},
        {ColumnIdentifier::cloud, u"cloud"_s, u"iCloud"_s, 125, 95, false},
    }};
    return specs;
}

} // namespace

const ListColumnSpec& spec(ColumnIdentifier identifier) {
    return catalogue()[std::size_t(identifier)];
}

ColumnIdentifier identifier(FileListColumn column) {
    return *identifier(toRawValue(column));
}

std::optional<ColumnIdentifier> identifier(const QString& rawValue) {
    for (const ListColumnSpec& spec : catalogue()) {
        if (spec.rawValue == rawValue)
            return spec.identifier;
    }
    return std::nullopt;
}

std::optional<FileListColumn> fileListColumn(ColumnIdentifier identifier) {
    return fromRawValue<FileListColumn>(spec(identifier).rawValue);
}

std::optional<FileSortOption> sortOption(ColumnIdentifier identifier) {
    if (!spec(identifier).sortable)
        return std::nullopt;
    return fromRawValue<FileSortOption>(spec(identifier).rawValue);
}

ColumnIdentifier identifier(FileSortOption option) {
    return *identifier(toRawValue(option));
}

bool isDateColumn(ColumnIdentifier identifier) {
    return identifier == ColumnIdentifier::modificationDate || identifier == ColumnIdentifier::creationDate ||
           identifier == ColumnIdentifier::lastOpenedDate || identifier == ColumnIdentifier::addedDate;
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
