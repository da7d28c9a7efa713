#pragma once

#include "sidebar/ui/SidebarRows.h"

#include <QAbstractListModel>
#include <optional>

namespace sorvandel {

// The rows of the sidebar list as an item model. A new list of rows is applied as one removal and one
// insertion of the range that differs between the old and the new list (rows matched by identity from
// both ends), then one dataChanged over the kept rows whose content changed; never a reset. The row of
// the pending selection reports itself highlighted. Main thread only.
class SidebarItemModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        kindRole = Qt::UserRole + 1, // SidebarRow::Kind as int
        urlRole,                     // the selection value, or an empty text
        highlightedRole,             // bool: the row of the folder being opened after a click
        separatorEdgeRole,           // SeparatorEdge as int
        identifierRole,              // the row's accessibility identifier
        symbolRole,                  // the symbol name drawn beside the title
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<SidebarRow> rows);
    const QList<SidebarRow>& rows() const { return m_rows; }
    const SidebarRow* row(int at) const;

    void setHighlightedURL(const std::optional<QString>& url);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool isHighlighted(const SidebarRow& row) const;

    QList<SidebarRow> m_rows;
    std::optional<QString> m_highlighted;
};

} // namespace sorvandel
