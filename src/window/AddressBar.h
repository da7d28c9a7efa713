#pragma once

#include "browser/BrowserCommandTable.h"
#include "files/BrowserSearchScope.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QProgressBar;
class QStackedWidget;
class QToolButton;

namespace sorvandel {

class BrowserWorkspaceModel;

// One chip of the breadcrumb: a folder's name, its path and, for the root and the Applications folder,
// the symbol shown in place of the name.
struct PathSegment {
    QString name;
    QString url;
    std::optional<QString> icon;

    friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

// What the address bar shows, read from the pane's tab and its browser.
struct AddressBarState {
    QString currentURL;
    QString addressText;
    QString statusText;
    bool isLoading = false;
    QString searchText;
    BrowserSearchScope searchScope = BrowserSearchScope::currentFolder;
    bool isSearching = false;
    QString rootVolumeURL = QStringLiteral("/");
    QString rootVolumeDisplayName;

    friend bool operator==(const AddressBarState&, const AddressBarState&) = default;
};

// A field of the address bar: Return (either key) emits submitted(), Escape emits cancelled(); both
// are taken, so they never reach the window's key handling.
class AddressLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit AddressLineEdit(QWidget* parent = nullptr)
        : QLineEdit(parent) {}

Q_SIGNALS:
    void submitted();
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The search field: a focus that arrives (click, key or request) selects its whole text one turn later;
// Return records the search, Escape empties it and gives the focus up.
class AddressSearchField final : public AddressLineEdit {
    Q_OBJECT
public:
    explicit AddressSearchField(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
};

// The path field: Return submits, Escape restores, losing the focus ends editing without submitting.
class AddressPathField final : public AddressLineEdit {
    Q_OBJECT
public:
    explicit AddressPathField(QWidget* parent = nullptr);

Q_SIGNALS:
    void focusLost();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// A pane's address bar: where the pane is, as a breadcrumb of folder chips (each with a menu of the
// command table's folder commands: open in a new tab, copy the path, open in the terminal) or as an
// editable path field; the search-scope menu; the search field with its clear button; and a spinner while
// the folder loads or a search runs. The bar changes nothing itself: it reports what the user does through
// its signals, and its owner acts on the pane's own tab. Main thread only.
class AddressBar final : public QWidget {
    Q_OBJECT
public:
    explicit AddressBar(QWidget* parent = nullptr);

    void setState(const AddressBarState& state);
    // The workspace whose state enables the command table's rows in the bar's menus (none: they are
    // disabled). Given once; the bar does not own it.
    void setCommandWorkspace(const BrowserWorkspaceModel* workspace);
    const AddressBarState& state() const { return m_state; }

    bool isEditingPath() const { return m_isEditingPath; }
    // Shows the path field with its whole text selected and the focus in it (one turn later).
    void beginPathEditing();
    // Back to the breadcrumb; the typed text stays where it is.
    void endPathEditing();
    // Moves the keyboard focus into the search field (one turn later), ending path editing.
    void focusSearchField();
    // Takes the focus away from the search field if it has it.
    void releaseSearchFocus();

    AddressPathField* pathField() const { return m_pathField; }
    AddressSearchField* searchField() const { return m_searchField; }
    QWidget* breadcrumb() const { return m_breadcrumb; }

    // The segments of a folder: the Applications folder alone; the trash (the home trash's files folder)
    // as one segment named as the sidebar names it, after the home folder's segments; else the root then
    // one per component below it (the root alone for a folder outside it).
    static QList<PathSegment> pathSegments(const QString& folder, const QString& rootURL,
                                           const QString& rootName);
    // The scope menu's item text, with "✓ " in front for the scope in use.
    static QString searchScopeMenuItem(const QString& title, BrowserSearchScope scope,
                                       BrowserSearchScope current);

Q_SIGNALS:
    // The path field's text as the user typed it, or the current folder again when editing is cancelled.
    void addressTextEdited(const QString& text);
    // Return in the path field; editing ends after the receivers return.
    void addressSubmitted();
    // A chip was clicked.
    void navigationRequested(const QString& url);
    // A chip's menu ran a folder command's row of the command table on the chip's folder.
    void folderCommandRequested(sorvandel::BrowserCommand command, const QString& folder);
    void searchScopeChosen(sorvandel::BrowserSearchScope scope);
    // A row of the command table for this pane (the scope menu's detailed search).
    void commandRequested(sorvandel::BrowserCommand command);
    // The search field's text as typed, or empty when cleared or cancelled.
    void searchTextEdited(const QString& text);
    // Return in the search field, with the search text shown.
    void searchSubmitted(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildBreadcrumb();
    // Shows as many of the last chips as fit the breadcrumb's width, each at its full width, with "…"
    // before them when earlier ones are left out; the last chip alone is shortened in the middle when
    // even it does not fit. Chips are never squeezed into a few illegible characters.
    void fitBreadcrumb();
    void updateScopeMenu();
    void showChipMenu(const PathSegment& segment, const QPoint& at);
    bool isEnabled(BrowserCommand command) const;

    AddressBarState m_state;
    QPointer<const BrowserWorkspaceModel> m_commandWorkspace;
    bool m_isEditingPath = false;
    std::optional<QList<PathSegment>> m_shownSegments;
    QStackedWidget* m_location;
    QWidget* m_breadcrumb;
    QHBoxLayout* m_chips;
    // One entry per segment: the chevron before it (none for the first) and its chip.
    struct ChipEntry {
        QWidget* chevron;
        QToolButton* chip;
        QString name;
        int fullWidth; // with the whole name
        int padding;   // the chip's width beside its text
    };
    QList<ChipEntry> m_chipEntries;
    QWidget* m_chipEllipsis = nullptr;
    AddressPathField* m_pathField;
    QToolButton* m_scope;
    AddressSearchField* m_searchField;
    QToolButton* m_clear;
    QProgressBar* m_spinner;
};

} // namespace sorvandel
