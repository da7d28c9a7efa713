#pragma once

#include "files/BrowserSearchScope.h"
#include "platform/AppError.h"
#include "preferences/BrowserViewMode.h"
#include "preferences/FileSortOption.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace sorvandel {

// One tab dragged to another window (another process). Every key is written and required.
//
// A received record is outside data, so decoding checks more than the types. A usable path is absolute,
// holds no NUL and is at most maximumPathBytes long. "directoryPath" must be usable (else the record
// fails) and is standardized; "selectedPaths" keeps only the usable paths that, standardized, lie inside
// that folder (at any depth: a subfolder search selects items further down), once each, sorted
// ascending. Other selected paths are dropped without failing the record.
// Equality compares all ten fields (the zoom as a floating-point number). Plain value.
struct BrowserTabTransferState {
    // The longest path kept, in bytes of its file-system name (PATH_MAX less the terminator).
    static constexpr qsizetype maximumPathBytes = 4095;

    QUuid id;
    QString directoryPath; // the tab's folder, standardized
    BrowserViewMode viewMode = BrowserViewMode::list;
    double iconZoomScale = 1.0;
    FileSortOption sortOption = FileSortOption::name;
    bool sortsAscending = true;
    QString searchText;
    BrowserSearchScope searchScope = BrowserSearchScope::currentFolder;
    bool isPinned = false;
    QStringList selectedPaths; // written sorted ascending

    // Fails on a zoom that is not finite.
    Result<QJsonObject> toJson() const;
    static Result<BrowserTabTransferState> fromJson(const QJsonValue& value);

    friend bool operator==(const BrowserTabTransferState&, const BrowserTabTransferState&) = default;
};

// The record a dragging window puts on the pasteboard: its process identifier, a fresh token per drag and
// the tab. Every key is required. Equal when all three fields are equal. Plain value.
struct BrowserTabTransferEnvelope {
    // Records larger than this are refused unread (a selection of 100,000 long paths still fits).
    static constexpr qsizetype maximumEncodedBytes = 16 * 1024 * 1024;

    qint32 sourceProcessIdentifier = 0;
    QUuid dragToken;
    BrowserTabTransferState tab;

    Result<QByteArray> encode() const;
    // The one way into this process for a dragged tab: refuses the record whole when it is larger than
    // maximumEncodedBytes, is not JSON, lacks a key, holds a wrong type, an unknown raw value, a
    // malformed UUID, a process identifier outside 32 bits or a folder that is not an absolute path.
    static Result<BrowserTabTransferEnvelope> decode(const QByteArray& data);

    friend bool operator==(const BrowserTabTransferEnvelope&, const BrowserTabTransferEnvelope&) = default;
};

} // namespace sorvandel
