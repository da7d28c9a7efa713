#pragma once

#include "browser/BrowserRecordStorage.h"
#include "browser/BrowserSessionState.h"
#include "platform/AppError.h"

#include <QString>
#include <optional>

namespace sorvandel {

class DefaultsStore;

// The session record under its key (the application's is "BrowserSession.v1") in a defaults database:
// the version gate's reading, the restore reading and the write. The static readers neither log nor
// write. A stored record that cannot be read is kept under the key plus ".unreadable" by the first write
// (BrowserRecordStorage).
//
// Thread: main thread. The defaults store must outlive this object.
class BrowserSessionStore {
public:
    BrowserSessionStore(DefaultsStore& defaults, const QString& sessionKey);

    const QString& key() const { return m_storage.key(); }

    // The stored record's "version": none when nothing is stored, the value is not data, or it is not a
    // JSON object with an integer "version". The rest of the record is not looked at.
    static std::optional<qint64> storedSessionVersion(const DefaultsStore& defaults, const QString& key);
    // Whether session writing may stay on with this stored version: no version, or 1 to 5. Any other
    // version belongs to another format, which this process must neither read nor overwrite.
    static bool versionAllowsWriting(std::optional<qint64> storedVersion);
    // The stored record when it decodes and its version is 1 to 5; none otherwise.
    static std::optional<BrowserSessionState> restoreState(const DefaultsStore& defaults, const QString& key);

    std::optional<qint64> storedSessionVersion() const;
    std::optional<BrowserSessionState> restoreState() const;

    // Encodes and stores the record at once. When it cannot be encoded, logs "セッションの保存に失敗しました
    // error=…" (error level, persistence, the error as a private value), leaves the stored record as it
    // was and returns the error.
    Result<void> write(const BrowserSessionState& state);

private:
    const DefaultsStore& m_defaults;
    BrowserRecordStorage m_storage;
};

} // namespace sorvandel
