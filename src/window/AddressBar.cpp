/*
 * Shows the current folder as a row of chips or as an editable path, next to a search field with
 * its scope menu. State flows one way: setState stores an AddressBarState and updates the widgets
 * from it, while typing, clicks and menu choices leave as signals and do not alter m_state. A
 * changed folder goes through pathSegments and rebuildBreadcrumb to fitBreadcrumb, which also runs
 * on each resize of the breadcrumb. beginPathEditing and endPathEditing switch between the two
 * pages of the location area and keep m_isEditingPath in step with them.
 */
#include "window/AddressBar.h"

#include "browser/BrowserWorkspaceModel.h"
#include "files/VirtualLocation.h"
#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "platform/Trash.h"
#include "views/SymbolButton.h"
#include "views/SymbolIcons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// The colour and the pixel ratio are read from `parent` once, as the label is made; the pixmap is
// fixed from then on.
QLabel* symbolLabel(const QString& symbol, int side, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(QPixmap::fromImage(SymbolIcons::tintedImage(
        symbol, side, parent->palette().color(QPalette::PlaceholderText), parent->devicePixelRatioF())));
    return label;
}

// Selects all of the field's text one turn later, once the focus has settled in it.
void selectAllLater(QLineEdit* field) {
    QPointer<QLineEdit> guard(field);
    QTimer::singleShot(0, field, [guard] {
        // The focus may have moved on within that turn; the field is then left as it is.
        if (guard && guard->hasFocus())
            guard->selectAll();
    });
}

} // namespace

// Return, Enter and Escape are accepted here and do not reach QLineEdit, so its returnPressed does
// not fire for them; users of these fields connect to `submitted` and `cancelled` instead.
void AddressLineEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        Q_EMIT submitted();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT cancelled();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

AddressSearchField::AddressSearchField(QWidget* parent)
    : AddressLineEdit(parent) {
    setObjectName(u"searchField"_s);
    setFixedWidth(140);
}

// When a click gives the focus, the mouse press is handled after this event and would undo a
// selection made here at once, hence the later turn.
void AddressSearchField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    selectAllLater(this);
}

AddressPathField::AddressPathField(QWidget* parent)
    : AddressLineEdit(parent) {
    setPlaceholderText(u"パス"_s);
    setFrame(false);
}

// Also runs when endPathEditing itself takes the focus away; the bar tells that case apart by
// m_isEditingPath.
void AddressPathField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A menu or another window taking the focus for a moment does not end editing.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        Q_EMIT focusLost();
}

// Builds the widgets and connects them before the first endPathEditing and setState, since both
// reach into nearly all of them.
AddressBar::AddressBar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"addressBar"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(symbolLabel(u"location.fill"_s, 14, this));

    // The breadcrumb and the path field are two pages of one stack, so they share one place in the
    // row and just one of them shows.
    m_location = new QStackedWidget(this);
    m_breadcrumb = new QWidget(m_location);
    m_breadcrumb->setCursor(Qt::IBeamCursor);
    // The filter brings the breadcrumb's resizes and mouse presses to eventFilter below.
    m_breadcrumb->installEventFilter(this);
    // Its width is what the row leaves it: the chips that do not fit are left out (fitBreadcrumb), so
    // a long path never widens the pane.
    m_breadcrumb->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_breadcrumb->setMinimumWidth(40);
    m_chips = new QHBoxLayout(m_breadcrumb);
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(4);
    m_location->addWidget(m_breadcrumb);
    m_pathField = new AddressPathField(m_location);
    m_location->addWidget(m_pathField);
    row->addWidget(m_location, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    divider->setFixedHeight(20);
    row->addWidget(divider);

    m_scope = new QToolButton(this);
    m_scope->setObjectName(u"searchScopeMenu"_s);
    m_scope->setIcon(SymbolIcons::icon(u"magnifyingglass"_s));
    m_scope->setIconSize(QSize(14, 14));
    m_scope->setAutoRaise(true);
    m_scope->setPopupMode(QToolButton::InstantPopup);
    // A tool button with a menu draws an arrow beside its icon; this leaves the symbol alone.
    m_scope->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0px; }"_s);
    m_scope->setToolTip(u"検索範囲"_s);
    m_scope->setAccessibleName(u"検索範囲"_s);
    m_scope->setFocusPolicy(Qt::NoFocus);
    auto* scopeMenu = new QMenu(m_scope);
    scopeMenu->setObjectName(u"searchScopeMenuItems"_s);
    // The two scope actions get their text from updateScopeMenu, which finds all three actions by
    // their object names: a name changed here must be changed there too.
    QAction* current = scopeMenu->addAction(QString());
    current->setObjectName(u"searchCurrentFolderScope"_s);
    QAction* subfolders = scopeMenu->addAction(QString());
    subfolders->setObjectName(u"searchSubfoldersScope"_s);
    scopeMenu->addSeparator();
    QAction* detailed = scopeMenu->addAction(
        QString::fromUtf16(BrowserCommandTable::row(BrowserCommand::detailedSearch).title));
    detailed->setObjectName(u"detailedSearchScope"_s);
    detailed->setProperty("browserCommand", int(BrowserCommand::detailedSearch));
    connect(current, &QAction::triggered, this,
            [this] { Q_EMIT searchScopeChosen(BrowserSearchScope::currentFolder); });
    connect(subfolders, &QAction::triggered, this,
            [this] { Q_EMIT searchScopeChosen(BrowserSearchScope::subfolders); });
    connect(detailed, &QAction::triggered, this,
            [this] { Q_EMIT commandRequested(BrowserCommand::detailedSearch); });
    m_scope->setMenu(scopeMenu);
    row->addWidget(m_scope);

    m_searchField = new AddressSearchField(this);
    row->addWidget(m_searchField);
    m_clear = makeSymbolButton(u"clearSearchButton"_s, u"xmark.circle.fill"_s, QSize(14, 14), u"検索を消去"_s,
                               this);
    row->addWidget(m_clear);
    m_spinner = new QProgressBar(this);
    m_spinner->setObjectName(u"addressBarSpinner"_s);
    // An empty range makes the progress bar a busy indicator that shows no amount.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(32, 8);
    row->addWidget(m_spinner);

    // textEdited fires for the user's typing but not for setText, so the text that setState writes
    // into the field is not reported back as an edit. The search field is connected in the same
    // way.
    connect(m_pathField, &QLineEdit::textEdited, this,
            [this](const QString& text) { Q_EMIT addressTextEdited(text); });
    // The signal carries no text: the receiver already has it from the addressTextEdited calls
    // made while typing. It goes out before the breadcrumb comes back.
    connect(m_pathField, &AddressPathField::submitted, this, [this] {
        Q_EMIT addressSubmitted();
        endPathEditing();
    });
    // Escape reports the current folder's address as if it had been typed, which replaces the
    // abandoned text at the receiver.
    connect(m_pathField, &AddressPathField::cancelled, this, [this] {
        Q_EMIT addressTextEdited(VirtualLocation::addressText(m_state.currentURL));
        endPathEditing();
    });
    // endPathEditing clears the flag before it moves the focus, so the loss of focus it causes
    // does not lead back into it.
    connect(m_pathField, &AddressPathField::focusLost, this, [this] {
        if (m_isEditingPath)
            endPathEditing();
    });
    connect(m_searchField, &QLineEdit::textEdited, this,
            [this](const QString& text) { Q_EMIT searchTextEdited(text); });
    // Submits the search text last given to setState, not what the field holds at this moment.
    connect(m_searchField, &AddressSearchField::submitted, this,
            [this] { Q_EMIT searchSubmitted(m_state.searchText); });
    // An empty text ends the search. Escape also gives up the focus, which the clear button's
    // handler below does not do.
    connect(m_searchField, &AddressSearchField::cancelled, this, [this] {
        Q_EMIT searchTextEdited(QString());
        releaseSearchFocus();
    });
    connect(m_clear, &QToolButton::clicked, this, [this] { Q_EMIT searchTextEdited(QString()); });
    // Puts the breadcrumb on top and sets the first object names; setState then fills the widgets
    // from the default state.
    endPathEditing();
    setState(m_state);
}

// Null is allowed and turns off every command that isEnabled is asked about. The scope menu is
// refreshed at once rather than at the next setState.
void AddressBar::setCommandWorkspace(const BrowserWorkspaceModel* workspace) {
    m_commandWorkspace = workspace;
    updateScopeMenu();
}

// Worked out afresh from the workspace on each call, so the answer is as current as the moment it
// is asked for; nothing is cached.
bool AddressBar::isEnabled(BrowserCommand command) const {
    return m_commandWorkspace &&
           BrowserCommandTable::isEnabled(command, BrowserCommandState::of(*m_commandWorkspace));
}

// May be called as often as the state changes, on each keystroke too: the chips and the two texts
// are touched only where they differ from what is shown.
void AddressBar::setState(const AddressBarState& state) {
    m_state = state;
    const QList<PathSegment> segments =
        pathSegments(state.currentURL, state.rootVolumeURL, state.rootVolumeDisplayName);
    // m_shownSegments is empty before the first call, which differs from any list, so the
    // breadcrumb is built then in any case. Later calls with the same path keep the chips, and
    // with them a click or menu in progress.
    if (m_shownSegments != segments) {
        m_shownSegments = segments;
        rebuildBreadcrumb();
    }
    // setText puts the cursor at the end and drops the selection. Typing in the middle of the path
    // comes back here as the same text, and the comparison keeps the cursor where it was. The
    // search text below is handled alike.
    if (m_pathField->text() != state.addressText)
        m_pathField->setText(state.addressText);
    const QString label = u"パス "_s + state.statusText;
    m_pathField->setAccessibleName(label);
    m_breadcrumb->setAccessibleName(label);
    if (m_searchField->text() != state.searchText)
        m_searchField->setText(state.searchText);
    m_searchField->setPlaceholderText(state.searchScope == BrowserSearchScope::subfolders
                                          ? u"サブフォルダを含めて検索"_s
                                          : u"現在のフォルダを検索"_s);
    m_clear->setVisible(!state.searchText.isEmpty());
    m_spinner->setVisible(state.isLoading || state.isSearching);
    updateScopeMenu();
}

// Runs from setState and setCommandWorkspace, not when the menu opens, so the detailed search item
// shows what held at the last of those calls.
void AddressBar::updateScopeMenu() {
    QMenu* menu = m_scope->menu();
    menu->findChild<QAction*>(u"searchCurrentFolderScope"_s)
        ->setText(
            searchScopeMenuItem(u"現在のフォルダ"_s, BrowserSearchScope::currentFolder, m_state.searchScope));
    menu->findChild<QAction*>(u"searchSubfoldersScope"_s)
        ->setText(searchScopeMenuItem(u"サブフォルダを含む"_s, BrowserSearchScope::subfolders,
                                      m_state.searchScope));
    menu->findChild<QAction*>(u"detailedSearchScope"_s)
        ->setEnabled(isEnabled(BrowserCommand::detailedSearch));
}

// The mark is part of the text: with `subfolders` current, that item reads "✓ サブフォルダを含む" and the
// other has its bare title.
QString AddressBar::searchScopeMenuItem(const QString& title, BrowserSearchScope scope,
                                        BrowserSearchScope current) {
    return scope == current ? u"✓ "_s + title : title;
}

// Returns the chips from the root to `folder`, each with the full path it leads to, so that a
// click needs nothing but its own segment.
QList<PathSegment> AddressBar::pathSegments(const QString& folder, const QString& rootURL,
                                            const QString& rootName) {
    // A virtual place is not a path on disk, so it is answered before anything is standardized as
    // one.
    if (folder == VirtualLocation::applicationsURL())
        return {{u"アプリケーション"_s, folder, u"square.grid.2x2"_s}};
    const QString root = Location::standardized(rootURL);
    const QString path = Location::standardized(folder);
    // The trash shows as one chip under the home folder, named as the sidebar names it, rather than as
    // the folders of the desktop's data folder that hold it.
    const QString trash = Trash::homeTrashFilesPath();
    // The added slash keeps out a sibling whose name merely begins like the trash folder's.
    if (path == trash || path.startsWith(trash + u'/')) {
        const QString home = PathCodec::standardize(PathCodec::decode(qgetenv("HOME")));
        // The call for the home folder cannot recurse further: the trash lies below home here, so
        // home is not inside the trash. Where the trash is elsewhere, or home is the root itself,
        // the chips start from the root alone.
        QList<PathSegment> segments = trash.startsWith(home + u'/') && home != root
                                          ? pathSegments(home, rootURL, rootName)
                                          : QList<PathSegment>{{rootName, root, u"internaldrive"_s}};
        segments.append({Trash::displayName, trash, std::nullopt});
        // Folders inside the trash get their real paths: "a/b" below the trash gives one chip for
        // trash + "/a" and one for trash + "/a/b".
        QString reached = trash;
        for (const QString& piece : path.mid(trash.size()).split(u'/', Qt::SkipEmptyParts)) {
            reached += u"/"_s + piece;
            segments.append({piece, reached, std::nullopt});
        }
        return segments;
    }
    QList<PathSegment> segments{{rootName, root, u"internaldrive"_s}};
    if (!path.startsWith(root))
        return segments;
    QString reached = root;
    for (const QString& piece : path.mid(root.size()).split(u'/', Qt::SkipEmptyParts)) {
        // A root of "/" already ends in a slash: "/home/docs" gives "/home", then "/home/docs".
        // Any other root needs the slash put in.
        reached = reached.endsWith(u'/') ? reached + piece : reached + u"/"_s + piece;
        // Linux folders have no localized names: the name on disk is the name shown.
        segments.append({piece, reached, std::nullopt});
    }
    return segments;
}

// Replaces all chips by those of m_shownSegments, which must be set. The entries and the ellipsis
// pointer are cleared first, because they refer to widgets about to go and fitBreadcrumb returns
// early without them.
void AddressBar::rebuildBreadcrumb() {
    m_chipEntries.clear();
    m_chipEllipsis = nullptr;
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Later: the chip clicked may be running the handler that led here.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the item over to the caller, and deleting it does not delete its widget,
        // which is why the two are dealt with separately.
        delete item;
    }
    const QColor chipColour = [] {
        QColor blue(0x00, 0x7A, 0xFF);
        blue.setAlphaF(0.35);
        return blue;
    }();
    const QString chipStyle =
        u"QToolButton { background: rgba(%1, %2, %3, %4); border: none; border-radius: 5px;"
        " padding: 3px 7px; }"_s.arg(chipColour.red())
            .arg(chipColour.green())
            .arg(chipColour.blue())
            .arg(chipColour.alphaF());
    // Stands first in the row, before the root's chip, and stays hidden until fitBreadcrumb finds
    // that leading chips must be left out.
    auto* ellipsis = new QLabel(u"…"_s, m_breadcrumb);
    ellipsis->setObjectName(u"pathEllipsis"_s);
    ellipsis->setForegroundRole(QPalette::PlaceholderText);
    ellipsis->hide();
    m_chips->addWidget(ellipsis);
    m_chipEllipsis = ellipsis;
    bool first = true;
    for (const PathSegment& segment : *m_shownSegments) {
        // A chevron belongs to the chip after it and is hidden with it; the first chip has none.
        QLabel* chevron = nullptr;
        if (!first) {
            chevron = symbolLabel(u"chevron.right"_s, 9, m_breadcrumb);
            m_chips->addWidget(chevron);
        }
        first = false;
        auto* chip = new QToolButton(m_breadcrumb);
        // A fixed width keeps the layout from squeezing chips; which of them show is decided by
        // fitBreadcrumb alone.
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        chip->setObjectName(u"pathChip"_s);
        chip->setCursor(Qt::ArrowCursor);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setStyleSheet(chipStyle);
        chip->setAccessibleName(segment.name);
        if (segment.icon) {
            chip->setIcon(SymbolIcons::icon(*segment.icon));
            chip->setIconSize(QSize(14, 14));
            chip->setToolTip(segment.name);
        } else {
            chip->setText(segment.name);
        }
        chip->setContextMenuPolicy(Qt::CustomContextMenu);
        // The handlers hold copies of the segment's data, since a chip can outlive the list it was
        // made from until its later deletion.
        connect(chip, &QToolButton::clicked, this,
                [this, url = segment.url] { Q_EMIT navigationRequested(url); });
        connect(chip, &QToolButton::customContextMenuRequested, this,
                [this, chip, segment](const QPoint& at) { showChipMenu(segment, chip->mapToGlobal(at)); });
        m_chips->addWidget(chip);
        // With the whole name (or the symbol) in it, before fitting may shorten it.
        const int width = chip->sizeHint().width();
        // The last value is what the chip needs around its text: a chip 80 wide with a name of 60
        // has a padding of 20. A chip with a symbol is never shortened and gets 0.
        m_chipEntries.append(
            {chevron, chip, segment.name, width,
             segment.icon ? 0 : width - chip->fontMetrics().horizontalAdvance(segment.name)});
    }
    // The stretch takes the space left over, keeping the chips together at the start of the row.
    m_chips->addStretch(1);
    fitBreadcrumb();
}

// Shows as many chips as fit, counted from the current folder back towards the root, with the
// ellipsis in place of those left out. The last chip always shows. Runs after each rebuild and on
// each resize, and changes only visibility and the last chip's text.
void AddressBar::fitBreadcrumb() {
    if (m_chipEntries.isEmpty() || !m_chipEllipsis)
        return;
    const int spacing = m_chips->spacing();
    const int available = m_breadcrumb->width();
    const auto widthOf = [](const QWidget* widget) { return widget ? widget->sizeHint().width() : 0; };
    // An entry's whole width with its chevron and the spacing between them.
    const auto costOf = [&](const ChipEntry& entry) {
        // Uses the width stored at the rebuild, not the present size hint: the last chip may be
        // showing a shortened name and must be able to grow back.
        return entry.fullWidth + (entry.chevron ? widthOf(entry.chevron) + spacing : 0);
    };
    const int ellipsisCost = widthOf(m_chipEllipsis) + spacing;
    const qsizetype last = m_chipEntries.size() - 1;
    qsizetype firstShown = last;
    int used = costOf(m_chipEntries[last]);
    while (firstShown > 0) {
        const int cost = costOf(m_chipEntries[firstShown - 1]) + spacing;
        // The ellipsis counts only while chips would remain hidden, so not when the root is tried.
        // With 200 available, a spacing of 4, an ellipsis cost of 14 and chips of 73, the second
        // last fits (73 + 77 + 14 = 164), but the one before it does not (150 + 77 + 14 = 241).
        if (used + cost + (firstShown - 1 > 0 ? ellipsisCost : 0) > available)
            break;
        used += cost;
        --firstShown;
    }
    for (qsizetype i = 0; i < m_chipEntries.size(); ++i) {
        const ChipEntry& entry = m_chipEntries[i];
        entry.chip->setVisible(i >= firstShown);
        if (entry.chevron)
            entry.chevron->setVisible(i >= firstShown);
    }
    m_chipEllipsis->setVisible(firstShown > 0);
    // Even the last chip alone may be too wide: its name is shortened in the middle.
    const ChipEntry& tail = m_chipEntries[last];
    if (tail.chip->icon().isNull()) {
        // What is left for the name alone: of 120 available, less 14 for the ellipsis, 13 for the
        // chevron with its spacing and 20 of padding, 73 remain. The result can be negative in a
        // very narrow pane, hence the limit at 0 below.
        const int room =
            available - (firstShown > 0 ? ellipsisCost : 0) - (costOf(tail) - tail.fullWidth) - tail.padding;
        const QString shown =
            tail.chip->fontMetrics().elidedText(tail.name, Qt::ElideMiddle, std::max(room, 0));
        // The tooltip carries the full name only while the chip does not show it.
        if (tail.chip->text() != shown) {
            tail.chip->setText(shown);
            tail.chip->setToolTip(shown == tail.name ? QString() : tail.name);
        }
    }
}

// popup returns at once and the menu deletes itself on closing, so its actions keep their own
// copies of the command and the path. The commands apply to the chip's folder, which need not be
// the one shown.
void AddressBar::showChipMenu(const PathSegment& segment, const QPoint& at) {
    auto* menu = new QMenu(this);
    menu->setObjectName(u"pathChipMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const std::pair<BrowserCommand, QString> entries[] = {
        {BrowserCommand::openFolderInNewTab, u"openChipInNewTab"_s},
        {BrowserCommand::copyPath, u"copyChipPath"_s},
        {BrowserCommand::openInTerminal, u"openChipInTerminal"_s},
    };
    for (const auto& [command, name] : entries) {
        QAction* item = menu->addAction(QString::fromUtf16(BrowserCommandTable::row(command).title));
        item->setObjectName(name);
        item->setProperty("browserCommand", int(command));
        // Asked as the menu is made, which happens anew for each opening.
        item->setEnabled(isEnabled(command));
        connect(item, &QAction::triggered, this,
                [this, command, url = segment.url] { Q_EMIT folderCommandRequested(command, url); });
    }
    menu->popup(at);
}

// A resize is passed on after the fitting, while a left press is consumed. Presses on the chevrons
// and the ellipsis arrive here too, as plain labels let them through to their parent.
bool AddressBar::eventFilter(QObject* watched, QEvent* event) {
    // A click on the breadcrumb's free space (the chips take their own clicks) edits the path.
    if (watched == m_breadcrumb && event->type() == QEvent::Resize)
        fitBreadcrumb();
    if (watched == m_breadcrumb && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        beginPathEditing();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Calling it again while the path is being edited does no harm: it selects the whole text once
// more.
void AddressBar::beginPathEditing() {
    releaseSearchFocus();
    m_isEditingPath = true;
    // The object name "pathField" goes to whichever page is shown. The page that loses it is
    // renamed first, so two widgets never hold it together; endPathEditing does the reverse in the
    // same order.
    m_breadcrumb->setObjectName(u"pathBreadcrumb"_s);
    m_pathField->setObjectName(u"pathField"_s);
    m_location->setCurrentWidget(m_pathField);
    // At once where the field is on screen: keys typed right after the request (already queued behind
    // it) belong in the field, not in the item view. A bar not yet shown takes the focus one turn later.
    QPointer<AddressPathField> field(m_pathField);
    // Checks again when it runs: if the field is still not on screen one turn later, the focus
    // request is dropped, though editing stays on.
    const auto focus = [field] {
        if (!field || !field->isVisible())
            return;
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    };
    // Asked after the switch of pages, since the field is hidden until it is the current page.
    if (field->isVisible())
        focus();
    else
        QTimer::singleShot(0, this, focus);
}

// Only brings the breadcrumb back; whether the typed path is used or discarded is settled by the
// callers' signals. The flag goes first, so that the focusLost set off below is ignored.
void AddressBar::endPathEditing() {
    m_isEditingPath = false;
    m_pathField->setObjectName(u"pathEditor"_s);
    m_breadcrumb->setObjectName(u"pathField"_s);
    // Read before the switch, because hiding the field takes the focus from it.
    const bool hadFocus = m_pathField->hasFocus();
    m_location->setCurrentWidget(m_breadcrumb);
    if (hadFocus)
        m_pathField->clearFocus();
}

// Path editing ends first, so that the breadcrumb is back before the search field takes the focus.
// The field then selects its own text in focusInEvent.
void AddressBar::focusSearchField() {
    if (m_isEditingPath)
        endPathEditing();
    // At once where the field is on screen, as for the path field.
    QPointer<AddressSearchField> field(m_searchField);
    const auto focus = [field] {
        if (field && field->isVisible())
            field->setFocus(Qt::ShortcutFocusReason);
    };
    if (field->isVisible())
        focus();
    else
        QTimer::singleShot(0, this, focus);
}

// Leaves the search text as it is, and does nothing when the focus is elsewhere.
void AddressBar::releaseSearchFocus() {
    if (m_searchField->hasFocus())
        m_searchField->clearFocus();
}

} // namespace sorvandel
