#pragma once

#include "files/FinderTag.h"
#include "platform/AppError.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace sorvandel {

// The sheet that gives every selected item one common set of Finder tags. It opens with the tags that
// every readable item carries (read off the main thread once, when the sheet is made; the list and its
// buttons wait for that read), lets the user add, remove or clear tags, and hands the finished list to
// `onApply`, which writes it to every item. The sheet writes nothing itself and closes only through
// "キャンセル" or a successful apply; Escape does nothing. Return adds the name typed in the name field,
// as "追加" does, while the field holds one; elsewhere, or with the field blank, Return applies. Without
// an `onApply`, "適用" stays disabled.
// Main thread only; the reader runs on the user-initiated pool and must be thread-safe.
class TagEditorView final : public QDialog {
    Q_OBJECT
public:
    // Writes the list to every item; true when all were written.
    using ApplyTags = std::function<QCoro::Task<bool>(QList<FinderTag> tags)>;
    using TagReader = std::function<Result<QList<FinderTag>>(const QString& path)>;

    // `onApply` is the command "適用" runs (kept, and run from a copy); `readTags` reads an item's tags,
    // the file system's by default.
    TagEditorView(QStringList urls, ApplyTags onApply, TagReader readTags = {}, QWidget* parent = nullptr);

    // The tags every readable item carries (unreadable items are left out; none readable: empty), sorted
    // by name in the Unicode scalar order of the names' NFC forms, stable.
    static QList<FinderTag> commonTags(const QList<Result<QList<FinderTag>>>& reads);
    // The list after adding the typed name (trimmed) in `color`: every entry whose name equals it by
    // localized case-insensitive comparison goes, the new tag is appended. nullopt for a blank name.
    static std::optional<QList<FinderTag>> addingTag(const QList<FinderTag>& tags, const QString& typedName,
                                                     FinderTagColor color);

    // "適用" is enabled: the items' tags have been read, no apply runs, and there is a command to run.
    static bool canApply(bool isLoaded, bool isApplying, bool hasCommand);

    const QStringList& urls() const { return m_urls; }
    const QList<FinderTag>& tags() const { return m_tags; }
    bool isLoaded() const { return m_loaded; }
    bool isApplying() const { return m_applying; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // The items' tags have been read and the list shows them.
    void tagsLoaded();
    // The sheet is closing ("キャンセル" or a successful apply); emitted once.
    void closed();

private:
    void loaded(const QList<FinderTag>& tags);
    void setTags(QList<FinderTag> tags);
    void add();
    void removeTag(const QString& id);
    QCoro::Task<> apply();
    void setApplying(bool applying);
    void updateButtons();
    void closeSheet();

    QStringList m_urls;
    ApplyTags m_onApply;
    QList<FinderTag> m_tags;
    bool m_loaded = false;
    bool m_applying = false;
    bool m_closed = false;

    QLineEdit* m_nameField;
    QComboBox* m_colorPicker;
    QPushButton* m_addButton;
    QListWidget* m_list;
    QPushButton* m_removeAllButton;
    QPushButton* m_applyButton;
};

} // namespace sorvandel
