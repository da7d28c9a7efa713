/*
 * Edits one tag list for a whole selection and hands it to a command. The constructor builds the
 * sheet and starts a pool task that reads the items' tags; what they have in common comes back
 * through a posted call, and until then the buttons that edit or apply stay disabled. Every change
 * to the list goes through setTags(), which replaces the tags, rebuilds the rows and refreshes the
 * buttons. Applying runs as a coroutine that waits for the command and closes the sheet when
 * everything was written.
 */
#include "panels/TagEditorView.h"

#include "files/FileTagService.h"
#include "panels/PanelStyle.h"
#include "platform/DesktopWords.h"
#include "platform/MainThread.h"
#include "platform/ThreadPools.h"
#include "views/SymbolIcons.h"

#include <QCollator>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Plain string order: the names' NFC forms compared by Unicode scalar value, case-sensitive.
bool scalarLess(const FinderTag& a, const FinderTag& b) {
    // Comparing QString directly would go by UTF-16 units, where a character above U+FFFF starts
    // with a surrogate (from U+D800) and so would sort before U+FF21. UCS-4 gives the true order.
    const QList<uint> left = a.name.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.name.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

// The collator is made at the first call on each thread, with the default locale of that moment,
// and is used again afterwards.
bool sameNameIgnoringCase(const QString& a, const QString& b) {
    static thread_local QCollator collator = [] {
        QCollator made{QLocale()};
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator.compare(a, b) == 0;
}

class EscapeIgnoringFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true ends the delivery before the dialog's own key handling, which would reject
    // it. A key press that a child widget leaves unhandled passes through here too on its way up.
    bool eventFilter(QObject*, QEvent* event) override {
        return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    }
};

} // namespace

QList<FinderTag> TagEditorView::commonTags(const QList<Result<QList<FinderTag>>>& reads) {
    // The optional tells "nothing read yet" from "nothing in common". With the reads {A, B}, a
    // failure and {B, C}, the first sets {A, B}, the failure is skipped and the last leaves {B}.
    // Once the set is empty it stays empty.
    std::optional<QSet<FinderTag>> common;
    for (const Result<QList<FinderTag>>& read : reads) {
        if (!read)
            continue;
        const QSet<FinderTag> tags(read->begin(), read->end());
        if (!common)
            common = tags;
        else
            common->intersect(tags);
    }
    if (!common)
        return {};
    // A QSet has no dependable order, so the list gets its order from the sort.
    QList<FinderTag> sorted(common->begin(), common->end());
    std::stable_sort(sorted.begin(), sorted.end(), scalarLess);
    return sorted;
}

// Adding a name that is already there replaces it and moves it to the end, which is also how a tag
// gets another colour or spelling: [Work, Home] with " work " typed gives [Home, work]. The given
// list is left unchanged.
std::optional<QList<FinderTag>> TagEditorView::addingTag(const QList<FinderTag>& tags,
                                                         const QString& typedName, FinderTagColor color) {
    const QString name = typedName.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    QList<FinderTag> result;
    for (const FinderTag& tag : tags) {
        if (!sameNameIgnoringCase(tag.name, name))
            result.append(tag);
    }
    result.append(FinderTag{name, color});
    return result;
}

bool TagEditorView::canApply(bool isLoaded, bool isApplying, bool hasCommand) {
    return isLoaded && !isApplying && hasCommand;
}

TagEditorView::TagEditorView(QStringList urls, ApplyTags onApply, TagReader readTags, QWidget* parent)
    : QDialog(parent)
    , m_urls(std::move(urls))
    , m_onApply(std::move(onApply)) {
    setObjectName(u"tagEditorView"_s);
    setWindowTitle(DesktopWords::tags);
    QVBoxLayout* column = PanelStyle::sheetColumn(this, 520);
    PanelStyle::addTitle(column, DesktopWords::tags, PanelStyle::title2Font());
    auto* count = new QLabel(QString::number(m_urls.size()) + u"項目に同じタグを設定します"_s, this);
    count->setObjectName(u"tagEditorCount"_s);
    PanelStyle::makeSecondary(count);
    column->addWidget(count);

    auto* addRow = new QHBoxLayout;
    m_nameField = new QLineEdit(this);
    m_nameField->setObjectName(u"tagNameField"_s);
    m_nameField->setPlaceholderText(u"タグ名"_s);
    m_colorPicker = new QComboBox(this);
    m_colorPicker->setObjectName(u"tagColorPicker"_s);
    // Each entry carries the colour's raw value as its data, so add() depends neither on the
    // titles nor on their order.
    for (FinderTagColor color : FinderTagColors::allCases())
        m_colorPicker->addItem(PanelStyle::tagColorTitle(color), FinderTagColors::toRawValue(color));
    m_addButton = new QPushButton(u"追加"_s, this);
    m_addButton->setObjectName(u"addTagButton"_s);
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // then take Return from "適用".
    m_addButton->setAutoDefault(false);
    addRow->addWidget(m_nameField, 1);
    addRow->addWidget(new QLabel(u"カラー"_s, this));
    addRow->addWidget(m_colorPicker);
    addRow->addWidget(m_addButton);
    column->addLayout(addRow);

    m_list = new QListWidget(this);
    m_list->setObjectName(u"tagList"_s);
    m_list->setFixedSize(480, 180);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    column->addWidget(m_list);

    auto* buttons = new QHBoxLayout;
    m_removeAllButton = new QPushButton(u"すべて外す"_s, this);
    m_removeAllButton->setObjectName(u"removeAllTagsButton"_s);
    m_removeAllButton->setAutoDefault(false);
    auto* cancel = new QPushButton(u"キャンセル"_s, this);
    cancel->setObjectName(u"cancelTagsButton"_s);
    cancel->setAutoDefault(false);
    m_applyButton = new QPushButton(u"適用"_s, this);
    m_applyButton->setObjectName(u"applyTagsButton"_s);
    m_applyButton->setDefault(true);
    buttons->addWidget(m_removeAllButton);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_applyButton);
    column->addLayout(buttons);
    setFixedWidth(520);

    // "キャンセル" has no key: Escape, which a dialog takes as cancel, does nothing here.
    installEventFilter(new EscapeIgnoringFilter(this));
    // Return in the name field adds what was typed: applying then would drop it unseen.
    m_nameField->installEventFilter(this);
    connect(m_addButton, &QPushButton::clicked, this, &TagEditorView::add);
    connect(m_removeAllButton, &QPushButton::clicked, this, [this] { setTags({}); });
    connect(cancel, &QPushButton::clicked, this, &TagEditorView::closeSheet);
    connect(m_applyButton, &QPushButton::clicked, this, [this] {
        // Checked at the click as well as for the button's state, so that a second apply cannot
        // start while one runs.
        if (canApply(m_loaded, m_applying, bool(m_onApply))) {
            // The coroutine starts at the call and runs on without its task object; nothing waits
            // for it here.
            QCoro::Task<> task = apply();
            Q_UNUSED(task);
        }
    });
    updateButtons();

    if (!readTags) {
        readTags = [](const QString& path) { return FileTagService().tags(path); };
    }
    const OwnerGuard owner(this);
    QPointer<TagEditorView> self(this);
    // The items of one selection share a folder, and so a mount.
    QThreadPool* const pool = m_urls.isEmpty()
                                  ? ThreadPools::userInitiated()
                                  : ThreadPools::forPath(ThreadPools::userInitiated(), m_urls.first());
    // The task works on its own copy of the paths and touches no member. The sheet is reached only
    // in the posted function, after a check that it still exists.
    pool->start([owner, self, urls = m_urls, readTags = std::move(readTags)] {
        QList<Result<QList<FinderTag>>> reads;
        reads.reserve(urls.size());
        for (const QString& url : urls)
            reads.append(readTags(url));
        QList<FinderTag> common = commonTags(reads);
        owner.post([self, common = std::move(common)] {
            if (self)
                self->loaded(common);
        });
    });
}

// Returning true keeps Return from travelling on to the dialog, where it would press the default
// button "適用". With a blank name it returns false, and the key takes that way.
bool TagEditorView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_nameField || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || m_nameField->text().trimmed().isEmpty())
        return false;
    // Until the items' tags are read the name stays in the field, and Return does nothing else.
    add();
    return true;
}

void TagEditorView::loaded(const QList<FinderTag>& tags) {
    // Set before setTags(), whose updateButtons() reads it; the signal comes last, when flag, list
    // and buttons agree.
    m_loaded = true;
    setTags(tags);
    Q_EMIT tagsLoaded();
}

void TagEditorView::setTags(QList<FinderTag> tags) {
    m_tags = std::move(tags);
    m_list->clear();
    for (const FinderTag& tag : std::as_const(m_tags)) {
        auto* row = new QWidget;
        row->setObjectName(u"tagRow"_s);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(6, 2, 6, 2);
        layout->addWidget(PanelStyle::tagDot(tag.color, 10, false, row));
        auto* name = new QLabel(tag.name, row);
        name->setObjectName(u"tagRowName"_s);
        name->setTextFormat(Qt::PlainText);
        layout->addWidget(name);
        layout->addStretch(1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(u"removeTagButton"_s);
        remove->setAutoRaise(true);
        remove->setIcon(SymbolIcons::icon(u"xmark.circle.fill"_s));
        remove->setToolTip(u"タグを外す"_s);
        // The button holds the tag's id by value, not a row number or a reference into m_tags,
        // which later edits replace.
        connect(remove, &QToolButton::clicked, this, [this, id = tag.id()] { removeTag(id); });
        layout->addWidget(remove);
        auto* item = new QListWidgetItem(m_list);
        // The list does not take an item's height from its widget, so the row's own size is handed
        // over here.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    updateButtons();
}

void TagEditorView::add() {
    // A tag added before the read is done would be lost, because loaded() replaces the whole list.
    if (!m_loaded)
        return;
    // A value that stands for no colour falls back to none. The name field is cleared only after a
    // tag was added.
    const auto color = FinderTagColors::fromRawValue(m_colorPicker->currentData().toInt());
    std::optional<QList<FinderTag>> added =
        addingTag(m_tags, m_nameField->text(), color.value_or(FinderTagColor::none));
    if (!added)
        return;
    setTags(std::move(*added));
    m_nameField->clear();
}

void TagEditorView::removeTag(const QString& id) {
    QList<FinderTag> kept = m_tags;
    // Works on a copy and removes every entry with this id, then lets setTags() bring rows and
    // buttons in line.
    kept.removeIf([&](const FinderTag& tag) { return tag.id() == id; });
    setTags(std::move(kept));
}

QCoro::Task<> TagEditorView::apply() {
    // Set before the command starts, so "適用" is already disabled while it runs.
    setApplying(true);
    QPointer<TagEditorView> self(this);
    // The command from a copy, with a copy of the list: later edits do not change what it writes.
    const ApplyTags command = m_onApply;
    // The command object stays in this coroutine's frame until the end. If it is a lambda that is
    // itself a coroutine, its captures must live as long as it runs.
    QCoro::Task<bool> running = command(QList<FinderTag>(m_tags));
    const bool written = co_await std::move(running);
    // The sheet may be destroyed during the wait; its members must not be touched then.
    if (!self)
        co_return;
    if (written)
        self->closeSheet();
    self->setApplying(false);
}

void TagEditorView::setApplying(bool applying) {
    m_applying = applying;
    updateButtons();
}

void TagEditorView::updateButtons() {
    m_addButton->setEnabled(m_loaded);
    m_removeAllButton->setEnabled(m_loaded);
    m_applyButton->setEnabled(canApply(m_loaded, m_applying, bool(m_onApply)));
}

void TagEditorView::closeSheet() {
    if (m_closed)
        return;
    // Set before the signal, so a slot that calls back into closing returns at once and closed()
    // is not emitted twice. A slot may also delete the sheet, which is why accept() depends on the
    // guarded pointer.
    m_closed = true;
    const QPointer<TagEditorView> self(this);
    Q_EMIT closed();
    if (self)
        accept();
}

} // namespace sorvandel
