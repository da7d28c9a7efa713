#pragma once

#include "platform/AppError.h"
#include "preferences/BrowserPaneLayout.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QUuid>
#include <map>

namespace sorvandel {

// The fixed order of panes wherever the workspace walks them: "primary", then "secondary", then any other
// pane name in code-point order. Never hash order.
struct BrowserPaneOrder {
    bool operator()(const BrowserPaneID& a, const BrowserPaneID& b) const;
};

// A map keyed by pane, walked in BrowserPaneOrder.
template <class T>
using BrowserPaneMap = std::map<BrowserPaneID, T, BrowserPaneOrder>;

// Each pane's tab identifiers in strip order.
using BrowserPaneTabIDs = BrowserPaneMap<QList<QUuid>>;
// Each pane's selected tab.
using BrowserPaneSelectedTabIDs = BrowserPaneMap<QUuid>;

// JSON form of the pane maps: pane names are not plain keys, so a map is one array alternating pane and
// value, [pane, value, pane, value, ...], pairs in BrowserPaneOrder. Reading fails on anything but an
// array, on an odd length, on a pane that is not a string and on a value of the wrong type; a pane that
// appears twice keeps its last value.
namespace BrowserPaneMapCoding {

QJsonArray toJson(const BrowserPaneTabIDs& map);
QJsonArray toJson(const BrowserPaneSelectedTabIDs& map);
Result<BrowserPaneTabIDs> paneTabIDsFromJson(const QJsonValue& value, const QString& what);
Result<BrowserPaneSelectedTabIDs> paneSelectedTabIDsFromJson(const QJsonValue& value, const QString& what);

} // namespace BrowserPaneMapCoding

} // namespace sorvandel
