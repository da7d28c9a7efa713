/*
 * Fills three tabs from the activity store: searches, visited places and saved searches. A store
 * change requests a rebuild, which empties each page and makes its rows anew, so the rows hold no
 * state of their own. A click on an entry runs choose, which emits the matching signal and then
 * calls closeSheet; reject leads to closeSheet too. A receiver may delete the sheet during a
 * signal, so a QPointer is tested before the sheet is used again.
 */
#include "panels/ActivityHistoryView.h"

#include "files/WorkspaceActivityStore.h"
#include "panels/PanelStyle.h"
#include "platform/MainThread.h"
#include "platform/PathCodec.h"
#include "views/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// One page: a scrolling column of rows, or the empty text centred.
QVBoxLayout* makePage(QTabWidget* pages, const QString& title, const QString& symbol, const QString& name) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(2);
    scroll->setWidget(content);
    pages->addTab(scroll, SymbolIcons::icon(symbol), title);
    return layout;
}

// Deletes the widgets as well as the layout items, because deleting an item leaves its widget
// alive. For a stretch widget() is null, and that delete does nothing.
void clear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// A button titled with a text as it stands: an ampersand is shown, never taken as a shortcut mark.
QPushButton* plainButton(const QString& title, const QString& name) {
    auto* button = new QPushButton(QString(title).replace(u'&', u"&&"_s));
    button->setObjectName(name);
    button->setFlat(true);
    // Push buttons in a dialog are auto-default, so without this Return could press a row.
    button->setAutoDefault(false);
    button->setStyleSheet(u"text-align: left; padding: 3px 6px;"_s);
    return button;
}

void addEmptyText(QVBoxLayout* layout, const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(u"activityEmptyText"_s);
    label->setAlignment(Qt::AlignCenter);
    PanelStyle::makeSecondary(label);
    layout->addStretch(1);
    layout->addWidget(label);
    layout->addStretch(1);
}

} // namespace

// When PathCodec yields no path, the encoded URL itself is the text. The row announces this same
// string in locationChosen, so what is shown is also what is handed on.
QString ActivityHistoryView::locationText(const QUrl& url) {
    const QString encoded = url.toString(QUrl::FullyEncoded);
    if (const std::optional<QString> path = PathCodec::pathFromFileUrl(encoded))
        return *path;
    return encoded;
}

ActivityHistoryView::ActivityHistoryView(WorkspaceActivityStore& store, QWidget* parent)
    : QDialog(parent)
    , m_store(store)
    , m_rebuild(this, [this] { rebuild(); }) {
    setObjectName(u"activityHistoryView"_s);
    setWindowTitle(u"履歴と保存済み検索"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(u"activityHistoryPages"_s);
    layout->addWidget(m_pages);
    // The 28 covers the 14 wide margins on both sides, which leaves 560 × 400 for the tabs.
    setFixedSize(560 + 28, 400 + 28);
    m_searchPage = makePage(m_pages, u"検索履歴"_s, u"magnifyingglass"_s, u"searchHistoryPage"_s);
    m_locationPage = makePage(m_pages, u"移動履歴"_s, u"clock.arrow.circlepath"_s, u"locationHistoryPage"_s);
    m_savedPage = makePage(m_pages, u"保存済み検索"_s, u"bookmark"_s, u"savedSearchesPage"_s);
    m_pages->setCurrentIndex(0);
    // Rebuilt on the next turn: a row's own click may change the store, and its button must outlive
    // the click.
    connect(&m_store, &WorkspaceActivityStore::changed, this, [this] { m_rebuild.request(); });
    // The first fill is made directly, since the connection above reports only later changes.
    rebuild();
}

void ActivityHistoryView::rebuild() {
    fillSearches();
    fillLocations();
    fillSavedSearches();
}

void ActivityHistoryView::fillSearches() {
    clear(m_searchPage);
    if (m_store.searchHistory().isEmpty()) {
        addEmptyText(m_searchPage, u"検索履歴はありません"_s);
        return;
    }
    for (const QString& query : m_store.searchHistory()) {
        QPushButton* row = plainButton(query, u"searchHistoryRow"_s);
        // The query is copied into the handler, because the store's list may have changed by the
        // time of the click. The inner lambda can hold references, as choose runs it before
        // returning.
        connect(row, &QPushButton::clicked, this,
                [this, query] { choose([&] { Q_EMIT searchChosen(query); }); });
        m_searchPage->addWidget(row);
    }
    m_searchPage->addStretch(1);
}

void ActivityHistoryView::fillLocations() {
    clear(m_locationPage);
    if (m_store.locationHistory().isEmpty()) {
        addEmptyText(m_locationPage, u"移動履歴はありません"_s);
        return;
    }
    for (const QUrl& url : m_store.locationHistory()) {
        const QString location = locationText(url);
        QPushButton* row = plainButton(location, u"locationHistoryRow"_s);
        connect(row, &QPushButton::clicked, this,
                [this, location] { choose([&] { Q_EMIT locationChosen(location); }); });
        m_locationPage->addWidget(row);
    }
    m_locationPage->addStretch(1);
}

void ActivityHistoryView::fillSavedSearches() {
    clear(m_savedPage);
    if (m_store.savedSearches().isEmpty()) {
        addEmptyText(m_savedPage, u"保存済み検索はありません"_s);
        return;
    }
    for (const SavedSearch& search : m_store.savedSearches()) {
        auto* row = new QWidget;
        row->setObjectName(u"savedSearchRow"_s);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        QPushButton* apply = plainButton(search.name, u"applySavedSearchButton"_s);
        // The handler keeps the whole search, so it announces the entry this row was made from
        // even if the store has changed since.
        connect(apply, &QPushButton::clicked, this,
                [this, search] { choose([&] { Q_EMIT savedSearchChosen(search); }); });
        auto* remove = new QToolButton;
        remove->setObjectName(u"deleteSavedSearchButton"_s);
        remove->setAutoRaise(true);
        // A destructive button: its symbol in red.
        QIcon bin;
        for (const qreal ratio : {1.0, 2.0})
            bin.addPixmap(QPixmap::fromImage(
                SymbolIcons::tintedImage(u"trash"_s, 16, PanelStyle::destructiveColor(), ratio)));
        remove->setIcon(bin);
        remove->setToolTip(u"削除"_s);
        // The store publishes the shortened list, which rebuilds this page; the row goes then.
        connect(remove, &QToolButton::clicked, this,
                [this, id = search.id] { m_store.removeSavedSearch(id); });
        layout->addWidget(apply);
        layout->addStretch(1);
        layout->addWidget(remove);
        m_savedPage->addWidget(row);
    }
    m_savedPage->addStretch(1);
}

// Announces first and closes after, so that receivers learn of the choice before closed is
// emitted. A click that comes after the sheet has closed is dropped.
void ActivityHistoryView::choose(const std::function<void()>& announce) {
    if (m_closed)
        return;
    const QPointer<ActivityHistoryView> self(this);
    announce();
    if (self)
        closeSheet();
}

// QDialog calls this for Escape; the base version would hide the dialog without emitting closed.
void ActivityHistoryView::reject() {
    closeSheet();
}

void ActivityHistoryView::closeSheet() {
    if (m_closed)
        return;
    // Set before the signal, so that a receiver of closed that calls reject returns at once
    // instead of emitting again.
    m_closed = true;
    const QPointer<ActivityHistoryView> self(this);
    Q_EMIT closed();
    // Escape ends with Accepted as well, so the result code does not tell a choice from a
    // dismissal; the signals do.
    if (self)
        QDialog::done(QDialog::Accepted);
}

} // namespace sorvandel
