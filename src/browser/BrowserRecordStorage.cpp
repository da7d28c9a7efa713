/*
 * Reads and writes one byte-array value in the defaults store. The first write also inspects the
 * value it replaces, while reading never runs the decoding check.
 */
#include "BrowserRecordStorage.h"

#include "platform/DefaultsStore.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

BrowserRecordStorage::BrowserRecordStorage(DefaultsStore& defaults, QString key, Readable readable)
    : m_defaults(defaults)
    , m_key(std::move(key))
    , m_readable(std::move(readable)) {}

std::optional<QByteArray> BrowserRecordStorage::storedData() const {
    return m_defaults.data(m_key);
}

void BrowserRecordStorage::write(const QByteArray& data) {
    if (!m_checkedPredecessor) {
        m_checkedPredecessor = true;
        const std::optional<QVariant> stored = m_defaults.object(m_key);
        // Nothing stored counts as readable, so `*stored` below is dereferenced only when there is
        // a value. The type is tested before m_readable, which is therefore handed only real byte
        // arrays.
        const bool readable =
            !stored || (stored->typeId() == QMetaType::QByteArray && m_readable(stored->toByteArray()));
        if (!readable) {
            const QString aside = m_defaults.unusedUnreadableKey(m_key);
            qCWarning(AppDiagnostics::persistence()).noquote()
                << u"The stored value of %1 is unreadable; keeping it under %2 before replacing it"_s.arg(
                       m_key, aside);
            m_defaults.setMany({{aside, *stored}, {m_key, data}});
            return;
        }
    }
    m_defaults.set(m_key, data);
}

} // namespace sorvandel
