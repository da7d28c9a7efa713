#pragma once

#include "preferences/BrowserPaneLayout.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace sorvandel {

class ActivePaneOutline;
class MiddleTruncatedLabel;

// What the banner above the items says. Plain value.
struct PaneBanner {
    enum class Kind { error, note };
    QString message;
    Kind kind = Kind::error;
    // The program's own information window is offered beside the message.
    bool offersFileInfo = false;
};

// What the item area draws over its item view.
struct ItemAreaPlaceholders {
    bool showsLoadingIndicator = false;
    bool showsDisconnectedVolume = false;
    bool showsNoMatch = false;

    friend bool operator==(const ItemAreaPlaceholders&, const ItemAreaPlaceholders&) = default;
};

// One visible pane of the browser window: the per-window sidebar slot (when this pane shows it) beside a
// column of tab strip, address bar, error banner, item area and status bar. The slots hold widgets that
// other parts of the window build; the pane owns what is put in them and replaces a slot's widget as a
// whole. A mouse press anywhere inside the pane, also on a control that then takes the click, reports
// activated(); the 2-point accent outline is drawn while setShowsActiveOutline(true). Both panes carry
// the same child objectNames; the pane itself is "pane-primary" or "pane-secondary". Main thread only.
class BrowserPaneView final : public QWidget {
    Q_OBJECT
public:
    BrowserPaneView(BrowserPaneID paneID, bool showsSidebar, QWidget* parent = nullptr);
    ~BrowserPaneView() override;

    const BrowserPaneID& paneID() const { return m_paneID; }
    bool showsSidebar() const { return m_showsSidebar; }

    void setSidebar(QWidget* sidebar);
    void setTabStrip(QWidget* tabStrip);
    void setAddressBar(QWidget* addressBar);
    void setStatusBar(QWidget* statusBar);
    // The item view of the tab's mode; the previous one is deleted, and the window's focus in it moves to
    // the new one.
    void setItemView(QWidget* itemView);
    QWidget* itemView() const { return m_itemView; }

    // The preview pane beside the item area (the previous one is deleted); shown while
    // setShowsPreviewPane(true) and a pane is set.
    void setPreviewPane(QWidget* previewPane);
    QWidget* previewPane() const { return m_previewPane; }
    void setShowsPreviewPane(bool shows);
    bool showsPreviewPane() const { return m_showsPreviewPane && m_previewPane; }

    // The banner row is shown only while a message is present: an error with a warning symbol, or a note
    // (an operation that completed with something to say) with an information symbol and a close button
    // of its own name ("dismissNoteButton"), never as a failure. The error may come with the offer of the
    // program's own information window ("showOwnFileInfoButton").
    void setBanner(const std::optional<PaneBanner>& banner);
    // An error banner of `message` without an offer; none for nullopt.
    void setErrorMessage(const std::optional<QString>& message);
    void setPlaceholders(const ItemAreaPlaceholders& placeholders);
    void setShowsActiveOutline(bool shows);
    bool showsActiveOutline() const;

    // The narrowest the item area gets, so that a list's names stay readable: the preview pane beside it
    // gives way down to its own minimum first, and the pane is never narrower than the two together.
    static constexpr int minimumItemAreaWidth = 300;
    // The most lines the banner's message takes before it is shortened in the middle.
    static constexpr int bannerLineLimit = 8;
    static constexpr int minimumSidebarWidth = 170;
    static constexpr int maximumSidebarWidth = 300;
    // The width the per-window sidebar takes beside the content; 0 where this pane shows none.
    int sidebarWidth() const;

    // The narrowest the pane's content (all but its sidebar) gets: the address bar's controls beside a
    // breadcrumb that still shows the current folder's chip whole, and a list whose names stay readable.
    static constexpr int minimumContentWidth = 460;
    // The minimum pane size: the content's minimum (wider where the item area's and the shown preview
    // pane's minimums need more) plus the sidebar's width where the pane shows it, × 300.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A mouse button went down somewhere inside the pane's content (not its sidebar).
    void activated();
    // The banner's close button was clicked.
    void errorDismissed();
    // The banner's offer of the program's own information window was taken.
    void fileInfoOfferTaken();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void replaceSlot(QWidget* slot, QPointer<QWidget>& current, QWidget* replacement);

    BrowserPaneID m_paneID;
    bool m_showsSidebar;
    QWidget* m_sidebarSlot;
    // Everything of the pane but its sidebar: presses here activate the pane, and the outline marks it.
    QWidget* m_content;
    QWidget* m_tabStripSlot;
    QWidget* m_addressBarSlot;
    QWidget* m_banner;
    MiddleTruncatedLabel* m_bannerText;
    QLabel* m_errorSymbol;
    QLabel* m_noteSymbol;
    QPushButton* m_offerButton;
    QToolButton* m_dismissButton;
    QWidget* m_itemArea;
    QGridLayout* m_itemAreaLayout;
    QWidget* m_statusBarSlot;
    QProgressBar* m_loadingIndicator;
    QWidget* m_disconnectedPlaceholder;
    QWidget* m_noMatchPlaceholder;
    ActivePaneOutline* m_outline;
    QPointer<QWidget> m_sidebar;
    QPointer<QWidget> m_tabStrip;
    QPointer<QWidget> m_addressBar;
    QPointer<QWidget> m_statusBar;
    QPointer<QWidget> m_itemView;
    QWidget* m_previewSlot;
    QWidget* m_previewDivider;
    QPointer<QWidget> m_previewPane;
    bool m_showsPreviewPane = false;
    const QEvent* m_lastPress = nullptr;
};

} // namespace sorvandel
