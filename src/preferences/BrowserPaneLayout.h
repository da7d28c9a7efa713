#pragma once

#include "platform/AppError.h"
#include "platform/RawValueEnum.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace sorvandel {

// One pane of the browser window, by name. Any string is a pane identifier; it encodes as the bare
// string. The window's two panes are primary() and secondary().
struct BrowserPaneID {
    QString rawValue;

    static BrowserPaneID primary() { return {QStringLiteral("primary")}; }
    static BrowserPaneID secondary() { return {QStringLiteral("secondary")}; }

    friend bool operator==(const BrowserPaneID&, const BrowserPaneID&) = default;
};

inline size_t qHash(const BrowserPaneID& id, size_t seed = 0) {
    return qHash(id.rawValue, seed);
}

// Direction of a two-pane split: horizontal puts the panes side by side, vertical one above the other.
enum class BrowserSplitAxis { horizontal, vertical };

template <>
struct RawValues<BrowserSplitAxis> {
    static constexpr const char16_t* names[] = {u"horizontal", u"vertical"};
};

// The arrangement of the browser window's panes. The fraction is the first pane's share along the split
// axis; the record neither clamps nor checks it. Equality compares every field exactly (the pane order
// counts; a fraction that is not a number never compares equal).
struct BrowserPaneLayout {
    QList<BrowserPaneID> visiblePanes;
    BrowserPaneID activePaneID;
    BrowserSplitAxis splitAxis = BrowserSplitAxis::horizontal;
    double splitFraction = 0.5;

    // One pane, "primary", active; horizontal; 0.5.
    static BrowserPaneLayout single();

    // Writes all four keys.
    QJsonObject toJson() const;
    // All four keys are required; a missing key or a value of the wrong type fails the record.
    static Result<BrowserPaneLayout> fromJson(const QJsonValue& value);

    friend bool operator==(const BrowserPaneLayout&, const BrowserPaneLayout&) = default;
};

} // namespace sorvandel
