#pragma once

#include "files/SavedSearch.h"
#include "platform/MainThread.h"

#include <QDialog>
#include <functional>

class QTabWidget;
class QVBoxLayout;

namespace sorvandel {

class WorkspaceActivityStore;

// The sheet of recent searches, recently visited folders and saved searches. Choosing an entry reports
// it through its callback and then closes the sheet; a saved search's delete button removes it from the
// store and leaves the sheet open. The pages follow the store while the sheet is up. Escape (the
// presenter's dismissal) closes it. Main thread only; the store must outlive the sheet.
class ActivityHistoryView final : public QDialog {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString& query)> onSearch;
        // A folder: a standardized path, or the program's virtual location URL.
        std::function<void(const QString& location)> onLocation;
        std::function<void(const SavedSearch& search)> onSavedSearch;
        std::function<void()> onClose;
    };

    ActivityHistoryView(WorkspaceActivityStore& store, Callbacks callbacks, QWidget* parent = nullptr);

    // A visited folder as shown and handed on: the file URL's plain path, no percent escapes.
    static QString locationText(const QUrl& url);

    QTabWidget* pages() const { return m_pages; }
    // Shows the store as it is now (otherwise on the turn after it changes).
    void rebuild();

    void reject() override;

private:
    void fillSearches();
    void fillLocations();
    void fillSavedSearches();
    void choose(const std::function<void()>& report);
    void closeSheet();

    WorkspaceActivityStore& m_store;
    Callbacks m_callbacks;
    QTabWidget* m_pages;
    QVBoxLayout* m_searchPage;
    QVBoxLayout* m_locationPage;
    QVBoxLayout* m_savedPage;
    bool m_closed = false;
    TurnCoalescer m_rebuild;
};

} // namespace sorvandel
