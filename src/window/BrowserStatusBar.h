#pragma once

#include "browser/BrowserCommandTable.h"
#include "browser/SelectionTally.h"
#include "browser/StatusBarZoom.h"
#include "files/BrowserSearchScope.h"
#include "files/FileItem.h"
#include "operations/ManagedFileOperationRecord.h"
#include "preferences/BrowserViewMode.h"

#include <QSet>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QToolButton;

namespace sorvandel {

class OperationStatusLabel;
class StatusTextGroup;

// What the status part counts when no operation runs and no command works.
struct SearchStatusInputs {
    int selectionCount = 0;
    std::optional<qint64> selectedItemsTotalSize;
    QString searchText;
    bool filtersByDetailedCriteria = false; // the tab's detailed criteria are active
    BrowserSearchScope scope = BrowserSearchScope::currentFolder;
    QString browserStatusText; // "読み込み中", else the listing's count and "項目"
    bool isSearching = false;  // the recursive search runs
    bool isTruncated = false;
    int errorCount = 0;
    int itemCount = 0;    // the items the pane presents
    int listingCount = 0; // the items of the folder's listing
};

// The texts and numbers of the status bar and its zoom control. Pure.
namespace StatusBarText {
// The note that says the view is narrowed by the detailed search's criteria.
inline const QString detailedFilterNote = QStringLiteral(u"詳細条件で絞り込み中");
// The running operation's text in three parts, so that a narrow bar can shorten the item's name alone:
// what is done ("コピー中"), the current item's name (absent between items) and the rest, which starts
// with "・" ("・42%・1.2 MB/秒・残り約5秒・残り3 個 (…)").
struct OperationStatusParts {
    QString head;
    std::optional<QString> name;
    QString tail;

    // head, " " and the name when there is one, then tail.
    QString joined() const;
};
OperationStatusParts activeOperationStatusParts(const ManagedFileOperationRecord& record);
// The selection, else the listing's status while nothing narrows the view, else the count the view
// shows (with the search's own parts); under detailed criteria the filter note follows, after "・".
QString searchStatusText(const SearchStatusInputs& inputs);
// The byte total of the selected presented items that are not folders (unknown sizes add nothing), from
// the selection's totals over them; absent when none is selected or all of them are folders.
std::optional<qint64> selectedItemsTotalSize(const SelectionTotals& totals);
} // namespace StatusBarText

struct StatusBarState {
    std::optional<ManagedFileOperationRecord> activeRecord;
    std::optional<QString> fileOperationStatusText;
    QString statusText; // the search status text
    QString currentPath;
    int zoomPercent = 100;

    friend bool operator==(const StatusBarState&, const StatusBarState&) = default;
};

// The pane's status bar: the running operation with its progress and a cancel button (its figures shown
// whole: a narrow bar shortens the item's name, then the progress bar, then the path chip; the whole
// text is the button's tooltip), or the status of a command at work, or the counts; the current folder's
// path, copied when clicked; and the zoom control. The bar reports its buttons through its signals and acts
// on nothing itself. Main thread only.
class BrowserStatusBar final : public QWidget {
    Q_OBJECT
public:
    explicit BrowserStatusBar(QWidget* parent = nullptr);

    void setState(const StatusBarState& state);
    const StatusBarState& state() const { return m_state; }

Q_SIGNALS:
    // The running operation's button.
    void progressWindowRequested();
    // The running operation's cancel button.
    void cancelOperationRequested();
    // A button that runs a row of the command table: the path (copyPath), the zoom buttons (zoomOut, zoomIn).
    void commandRequested(sorvandel::BrowserCommand command);

private:
    StatusBarState m_state;
    StatusTextGroup* m_group;
    QStackedWidget* m_status;
    QAbstractButton* m_operationButton;
    QProgressBar* m_operationProgress;
    OperationStatusLabel* m_operationText;
    QProgressBar* m_commandProgress;
    QLabel* m_commandText;
    QLabel* m_countText;
    QAbstractButton* m_path;
    QLabel* m_zoom;
};

} // namespace sorvandel
