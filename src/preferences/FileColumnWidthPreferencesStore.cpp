/*
 * Answers width lookups on two levels, a folder's own width before the shared one, and saves both
 * as a single JSON object. Widths that are loaded or set pass through raised, and folder keys are
 * standardized on the way in, so lookups need no further checks. Each change updates memory before
 * the stored value.
 */
#include "FileColumnWidthPreferencesStore.h"

#include "platform/DefaultsStore.h"
#include "platform/PublishedProperty.h"
#include "preferences/AppDiagnostics.h"
#include "preferences/FolderKey.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// A width that is below the minimum, not a number or not finite becomes the minimum: an infinite width
// could not be written back as JSON.
double raised(double width) {
    return std::isfinite(width) && width > FileColumnWidthPreferencesStore::minimumWidth
               ? width
               : FileColumnWidthPreferencesStore::minimumWidth;
}

// Holds the widths and keys as they were stored; the constructor raises the widths and
// standardizes the keys.
struct SavedState {
    std::optional<double> sharedWidth;
    QHash<QString, double> individualWidths;
};

// "individualWidths" is required; "sharedWidth" is optional. Any value that is not a number fails.
std::optional<SavedState> decode(const QVariant& stored) {
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    SavedState state;
    const QJsonValue shared = object.value(u"sharedWidth"_s);
    // Absent and null both mean that no shared width was set; another type rejects the whole
    // state.
    if (shared.isDouble())
        state.sharedWidth = shared.toDouble();
    else if (!shared.isUndefined() && !shared.isNull())
        return std::nullopt;
    const QJsonValue individual = object.value(u"individualWidths"_s);
    if (!individual.isObject())
        return std::nullopt;
    const QJsonObject widths = individual.toObject();
    for (auto it = widths.constBegin(); it != widths.constEnd(); ++it) {
        if (!it.value().isDouble())
            return std::nullopt;
        state.individualWidths.insert(it.key(), it.value().toDouble());
    }
    return state;
}

} // namespace

FileColumnWidthPreferencesStore::FileColumnWidthPreferencesStore(DefaultsStore& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults) {
    const auto stored = m_defaults.object(defaultsKey());
    if (!stored)
        return;
    const auto state = decode(*stored);
    if (!state) {
        qCWarning(AppDiagnostics::persistence())
            << "The stored column widths are unreadable; starting empty and keeping them aside";
        m_defaults.set(defaultsKey() + u".unreadable"_s, *stored);
        return;
    }
    if (state->sharedWidth)
        m_sharedWidth = raised(*state->sharedWidth);
    // Raising also applies here, so a stored width of 100 loads as 220. The stored value itself
    // stays as it was until the next change.
    for (auto it = state->individualWidths.constBegin(); it != state->individualWidths.constEnd(); ++it)
        insertUnderFolderKey(m_individualWidths, it.key(), raised(it.value()));
}

double FileColumnWidthPreferencesStore::width(const QString& folder, double defaultWidth) const {
    const auto it = m_individualWidths.constFind(folderPreferenceKey(folder));
    if (it != m_individualWidths.constEnd())
        return *it;
    return m_sharedWidth.value_or(defaultWidth);
}

void FileColumnWidthPreferencesStore::setWidth(double width, const QString& folder) {
    m_individualWidths.insert(folderPreferenceKey(folder), raised(width));
    // The map already holds the new width, so a directly connected slot that calls width() reads
    // it; the stored value is still the old one at that point.
    Q_EMIT changed();
    persist();
}

void FileColumnWidthPreferencesStore::setSharedWidth(double width) {
    // Folder widths go first, so code that reacts to the new shared width finds no folder still
    // overriding it.
    m_individualWidths.clear();
    assignSharedWidth(raised(width));
    persist();
}

void FileColumnWidthPreferencesStore::resetAllWidths() {
    m_individualWidths.clear();
    assignSharedWidth(std::nullopt);
    // Removes the key instead of writing an empty state, so the next start takes the constructor's
    // early return for a missing value.
    m_defaults.remove(defaultsKey());
}

void FileColumnWidthPreferencesStore::assignSharedWidth(std::optional<double> width) {
    publish(this, m_sharedWidth, width, &FileColumnWidthPreferencesStore::sharedWidthChanged);
}

// Builds the whole object anew each time. The individual widths are written even when empty,
// because decode rejects a state without them, while an unset shared width is left out. One folder
// at 300 and no shared width gives {"individualWidths":{"/a":300}}.
void FileColumnWidthPreferencesStore::persist() {
    QJsonObject individual;
    for (auto it = m_individualWidths.constBegin(); it != m_individualWidths.constEnd(); ++it)
        individual.insert(it.key(), it.value());
    QJsonObject state{{u"individualWidths"_s, individual}};
    if (m_sharedWidth)
        state.insert(u"sharedWidth"_s, *m_sharedWidth);
    m_defaults.set(defaultsKey(), QJsonDocument(state).toJson(QJsonDocument::Compact));
}

} // namespace sorvandel
