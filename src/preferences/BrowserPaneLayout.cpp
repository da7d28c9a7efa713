/*
 * Converts a pane layout to and from a JSON object and supplies the one-pane layout. Reading
 * checks the four keys one after another and returns at the first that fails, so a caller gets a
 * complete layout or an error. Only the types and the axis name are checked: an active pane that
 * is absent from the list decodes as it stands.
 */
#include "BrowserPaneLayout.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace sorvandel {

BrowserPaneLayout BrowserPaneLayout::single() {
    return {{BrowserPaneID::primary()}, BrowserPaneID::primary(), BrowserSplitAxis::horizontal, 0.5};
}

QJsonObject BrowserPaneLayout::toJson() const {
    QJsonArray panes;
    for (const BrowserPaneID& pane : visiblePanes)
        panes.append(pane.rawValue);
    return QJsonObject{{u"visiblePanes"_s, panes},
                       {u"activePaneID"_s, activePaneID.rawValue},
                       {u"splitAxis"_s, sorvandel::toJson(splitAxis)},
                       {u"splitFraction"_s, splitFraction}};
}

Result<BrowserPaneLayout> BrowserPaneLayout::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return fail(decodingError(u"pane layout: expected an object"_s));
    const QJsonObject object = value.toObject();

    const QJsonValue panesValue = object.value(u"visiblePanes"_s);
    // An absent key gives an undefined value, which is no array, so this test also catches a
    // missing key. The string and number tests below work the same way.
    if (!panesValue.isArray())
        return fail(decodingError(u"visiblePanes: expected an array"_s));
    BrowserPaneLayout layout;
    for (const QJsonValue& pane : panesValue.toArray()) {
        if (!pane.isString())
            return fail(decodingError(u"visiblePanes: expected strings"_s));
        layout.visiblePanes.append(BrowserPaneID{pane.toString()});
    }

    const QJsonValue active = object.value(u"activePaneID"_s);
    if (!active.isString())
        return fail(decodingError(u"activePaneID: expected a string"_s));
    layout.activePaneID = BrowserPaneID{active.toString()};

    auto axis = enumFromJson<BrowserSplitAxis>(object.value(u"splitAxis"_s));
    if (!axis)
        return fail(axis.error());
    layout.splitAxis = *axis;

    const QJsonValue fraction = object.value(u"splitFraction"_s);
    if (!fraction.isDouble())
        return fail(decodingError(u"splitFraction: expected a number"_s));
    layout.splitFraction = fraction.toDouble();
    return layout;
}

} // namespace sorvandel
