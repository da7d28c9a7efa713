#pragma once

#include "browser/BrowserPaneMap.h"
#include "files/DetailedSearchCriteria.h"
#include "files/SessionFileReference.h"
#include "platform/AppError.h"
#include "preferences/BrowserPaneLayout.h"
#include "preferences/BrowserViewMode.h"
#include "preferences/FileSortOption.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QUuid>
#include <optional>

namespace sorvandel {

// One tab of the saved session. The folder is the tab's durable reference, copied field for field:
// "path" (a standardized absolute path or the virtual Applications URL string) and, when the reference
// has them, "bookmarkData", "volumeIdentifier", "volumeRelativePathComponents", "volumeRemountURL".
// The view settings are optional only for reading older records: a saved tab built from a live tab sets
// all five, and every field that is set is written. The restoring side supplies the defaults of absent
// ones (list view, the settings' sort, unpinned, empty criteria). Icon zoom, search text and scope,
// selection, list columns and history are not part of the session. Plain value.
struct SavedBrowserTab {
    QUuid id;
    SessionFileReference reference;
    std::optional<BrowserViewMode> viewMode;
    std::optional<FileSortOption> sortOption;
    std::optional<bool> sortsAscending;
    std::optional<bool> isPinned;
    std::optional<DetailedSearchCriteria> detailedSearchCriteria;

    // Fails on a non-finite date inside the criteria.
    Result<QJsonObject> toJson() const;
    // "id" and "path" are required; everything else is optional. A wrong type, an unknown raw value or
    // a malformed UUID fails.
    static Result<SavedBrowserTab> fromJson(const QJsonValue& value);

    friend bool operator==(const SavedBrowserTab&, const SavedBrowserTab&) = default;
};

// The saved session, stored as JSON data under the session key ("BrowserSession.v1"). Written as format
// version 5 with every field; the pane fields are optional only because records of earlier versions
// lack them (a record without "paneLayout" or without "paneTabIDs" restores into the single primary
// pane). The pane maps are written as alternating arrays (BrowserPaneMapCoding). Plain value.
struct BrowserSessionState {
    static constexpr qint64 currentVersion = 5;
    // The versions this program reads; a stored version outside them is never restored or overwritten.
    static constexpr bool isSupportedVersion(qint64 version) {
        return version >= 1 && version <= currentVersion;
    }

    qint64 version = currentVersion;
    QList<SavedBrowserTab> tabs; // in the workspace's tab-list order
    QUuid selectedTabID;
    std::optional<BrowserPaneLayout> paneLayout;
    std::optional<BrowserPaneTabIDs> paneTabIDs;
    std::optional<BrowserPaneSelectedTabIDs> paneSelectedTabIDs;

    // Fails on a number JSON cannot hold (a split fraction that is not finite) or an invalid date.
    Result<QJsonObject> toJson() const;
    Result<QByteArray> encode() const;
    // "version", "tabs" and "selectedTabID" are required. Any failing tab, a pane map that is an object
    // or an odd-length array, a wrong type or an unknown raw value fails the whole record. The version
    // is not range-checked here.
    static Result<BrowserSessionState> fromJson(const QJsonValue& value);
    static Result<BrowserSessionState> decode(const QByteArray& data);

    friend bool operator==(const BrowserSessionState&, const BrowserSessionState&) = default;
};

// Reads only the "version" of a stored session record, ignoring every other key, so that the version
// gate works on records whose body this program cannot read.
struct BrowserSessionVersionHeader {
    qint64 version = 0;

    // Fails when the data is not a JSON object or "version" is missing or not an integer.
    static Result<BrowserSessionVersionHeader> decode(const QByteArray& data);
};

} // namespace sorvandel
