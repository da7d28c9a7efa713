#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

namespace sorvandel {

class DefaultsStore;

// The widths of the column view's columns: one per folder the user resized, and one shared width for
// every folder without its own. Every stored width is at least minimumWidth points. The state is written
// as one JSON value under "AppPreferences.fileColumnWidths" after every change; a missing or unreadable
// stored value starts an empty store (an unreadable one is first kept under the key plus ".unreadable").
// Folders are keyed by folderPreferenceKey(). Other running instances' changes are not seen.
//
// Thread: main thread only. The defaults store must outlive this object.
class FileColumnWidthPreferencesStore : public QObject {
    Q_OBJECT
public:
    static constexpr double minimumWidth = 220;
    static QString defaultsKey() { return QStringLiteral("AppPreferences.fileColumnWidths"); }

    explicit FileColumnWidthPreferencesStore(DefaultsStore& defaults, QObject* parent = nullptr);

    // The folder's own width, else the shared width, else `defaultWidth` unchanged.
    double width(const QString& folder, double defaultWidth) const;
    // Announces a change, stores max(width, minimumWidth) for the folder, writes.
    void setWidth(double width, const QString& folder);
    // Sets the shared width to max(width, minimumWidth), forgets every folder's own width, writes.
    void setSharedWidth(double width);
    // Forgets every width and removes the stored value.
    void resetAllWidths();

    std::optional<double> sharedWidth() const { return m_sharedWidth; }

Q_SIGNALS:
    void sharedWidthChanged(std::optional<double> sharedWidth);
    // Every change of the store, including a folder's own width.
    void changed();

private:
    void assignSharedWidth(std::optional<double> width);
    void persist();

    DefaultsStore& m_defaults;
    std::optional<double> m_sharedWidth;
    QHash<QString, double> m_individualWidths;
};

} // namespace sorvandel
