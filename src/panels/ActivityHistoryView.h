#pragma once

#include "files/SavedSearch.h"
#include "platform/MainThread.h"

#include <QDialog>
#include <functional>

class QTabWidget;
class QVBoxLayout;

namespace sorvandel {

class WorkspaceActivityStore;

// The sheet of recent searches, recently visited folders and saved searches. Choosing an entry announces
// it by its signal and then closes the sheet; a saved search's delete button removes it from the store
// and leaves the sheet open. The pages follow the store while the sheet is up. Escape (the presenter's
// dismissal) closes it. Main thread only; the store must outlive the sheet.
class ActivityHistoryView final : public QDialog {
    Q_OBJECT
public:
    explicit ActivityHistoryView(WorkspaceActivityStore& store, QWidget* parent = nullptr);

    // A visited folder as shown and handed on: the file URL's plain path, no percent escapes.
    static QString locationText(const QUrl& url);

    QTabWidget* pages() const { return m_pages; }
    // Shows the store as it is now (otherwise on the turn after it changes).
    void rebuild();

    void reject() override;

Q_SIGNALS:
    // An entry was chosen; the sheet closes next, unless a receiver ended it (with deleteLater).
    void searchChosen(const QString& query);
    // A folder: a standardized path, or the program's virtual location URL.
    void locationChosen(const QString& location);
    void savedSearchChosen(const SavedSearch& search);
    // The sheet is closing, by any way; emitted once.
    void closed();

private:
    void fillSearches();
    void fillLocations();
    void fillSavedSearches();
    void choose(const std::function<void()>& announce);
    void closeSheet();

    WorkspaceActivityStore& m_store;
    QTabWidget* m_pages;
    QVBoxLayout* m_searchPage;
    QVBoxLayout* m_locationPage;
    QVBoxLayout* m_savedPage;
    bool m_closed = false;
    TurnCoalescer m_rebuild;
};

} // namespace sorvandel
