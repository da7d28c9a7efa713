/*
 * Serves the sidebar's rows to a Qt view as a flat list and tells the view what changed when a new
 * list or a new highlight arrives. setRows() compares the new list with the old by row id, so
 * unchanged ends stay in place, while setHighlightedURL() touches only the rows that gain or lose
 * the highlight. Both feed data(), which computes the highlight on demand from m_highlighted.
 */
#include "sidebar/ui/SidebarItemModel.h"

#include "browser/BrowserModel.h"

#include <algorithm>

namespace sorvandel {

// Gives null outside the list, which also covers the row -1 of an invalid index; data() and
// flags() rely on that.
const SidebarRow* SidebarItemModel::row(int at) const {
    return at >= 0 && at < m_rows.size() ? &m_rows.at(at) : nullptr;
}

// Finds the common start and end and replaces what lies between. From A B C D to A X D the prefix
// is 1 and the suffix 1: rows 1 to 2 are removed, then row 1 is inserted.
void SidebarItemModel::setRows(QList<SidebarRow> rows) {
    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = rows.size();
    qsizetype prefix = 0;
    while (prefix < oldCount && prefix < newCount && m_rows.at(prefix).id() == rows.at(prefix).id())
        ++prefix;
    qsizetype suffix = 0;
    // Bounded by what the prefix left over, so no row is counted at both ends; for equal ids
    // throughout, the prefix takes all and the suffix stays 0.
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           m_rows.at(oldCount - 1 - suffix).id() == rows.at(newCount - 1 - suffix).id())
        ++suffix;

    // Kept rows whose content changed, in new positions.
    qsizetype firstChanged = -1;
    qsizetype lastChanged = -1;
    const auto noteChange = [&](qsizetype at) {
        if (firstChanged < 0)
            firstChanged = at;
        lastChanged = at;
    };
    for (qsizetype i = 0; i < prefix; ++i) {
        if (!(m_rows.at(i) == rows.at(i)))
            noteChange(i);
    }
    for (qsizetype i = 0; i < suffix; ++i) {
        if (!(m_rows.at(oldCount - 1 - i) == rows.at(newCount - 1 - i)))
            noteChange(newCount - 1 - i);
    }

    if (oldCount - prefix - suffix > 0) {
        // Qt expects the last row inclusively, hence the -1, and m_rows may change only between
        // the begin and end calls.
        beginRemoveRows({}, int(prefix), int(oldCount - suffix - 1));
        m_rows.remove(prefix, oldCount - prefix - suffix);
        endRemoveRows();
    }
    if (newCount - prefix - suffix > 0) {
        beginInsertRows({}, int(prefix), int(newCount - suffix - 1));
        for (qsizetype i = prefix; i < newCount - suffix; ++i)
            m_rows.insert(i, rows.at(i));
        endInsertRows();
    }
    // Ids and count already agree here; this brings in the new content of the kept rows.
    m_rows = std::move(rows);
    if (firstChanged >= 0)
        Q_EMIT dataChanged(index(int(firstChanged)), index(int(lastChanged)));
}

bool SidebarItemModel::isHighlighted(const SidebarRow& row) const {
    return m_highlighted && row.isSelectable() && row.url == *m_highlighted;
}

void SidebarItemModel::setHighlightedURL(const std::optional<QString>& url) {
    if (m_highlighted == url)
        return;
    QList<int> touched;
    // Rows matching the old URL are gathered before the switch, those matching the new one after
    // it. Moving from row 2 to row 5 gives 2 and 5.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (isHighlighted(m_rows.at(i)))
            touched.append(i);
    }
    m_highlighted = url;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (isHighlighted(m_rows.at(i)))
            touched.append(i);
    }
    for (int at : touched)
        Q_EMIT dataChanged(index(at), index(at), {highlightedRole});
}

int SidebarItemModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SidebarItemModel::data(const QModelIndex& index, int role) const {
    const SidebarRow* entry = row(index.row());
    if (!entry)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return entry->title;
    case Qt::ToolTipRole:
        // A place's help text is its folder's plain path (paths are kept plain, never percent-encoded).
        return entry->isSelectable() ? QVariant(entry->url) : QVariant();
    case kindRole:
        return int(entry->kind);
    case urlRole:
        return entry->url;
    case highlightedRole:
        return isHighlighted(*entry);
    case separatorEdgeRole:
        return int(entry->kind == SidebarRow::Kind::favorite ? SidebarPlaces::separatorEdge(entry->separators)
                                                             : SeparatorEdge::none);
    case identifierRole:
        return entry->identifier;
    case symbolRole:
        return entry->systemImage;
    default:
        return {};
    }
}

// No row is given ItemIsSelectable, so the view makes no selection of its own; the highlight comes
// from highlightedRole.
Qt::ItemFlags SidebarItemModel::flags(const QModelIndex& index) const {
    const SidebarRow* entry = row(index.row());
    if (!entry)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (entry->kind == SidebarRow::Kind::place || entry->kind == SidebarRow::Kind::favorite)
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

} // namespace sorvandel
