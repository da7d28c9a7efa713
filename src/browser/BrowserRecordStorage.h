#pragma once

#include "platform/AppError.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace sorvandel {

class DefaultsStore;

// Writes one JSON record under a defaults key without ever losing a stored value it cannot read: the
// first write through this object first checks what it replaces, and when that value is not data or does
// not decode it is kept, as stored, under the key followed by ".unreadable" (numbered when an earlier copy
// is there: DefaultsStore::unusedUnreadableKey) in the same transaction as the new value, and the
// persistence log says so. Later writes only replace.
//
// Thread: main thread. The defaults store must outlive this object.
class BrowserRecordStorage {
public:
    // Whether stored bytes decode as this key's record.
    using Readable = std::function<bool(const QByteArray&)>;

    BrowserRecordStorage(DefaultsStore& defaults, QString key, Readable readable);

    const QString& key() const { return m_key; }

    // The stored data, or none when nothing is stored or the value is of another type than data.
    std::optional<QByteArray> storedData() const;
    // Stores `data` under the key (and, on the first write, an unreadable predecessor aside).
    void write(const QByteArray& data);

private:
    DefaultsStore& m_defaults;
    QString m_key;
    Readable m_readable;
    bool m_checkedPredecessor = false;
};

} // namespace sorvandel
