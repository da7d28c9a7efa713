#pragma once

#include "files/BrowserSearchScope.h"
#include "files/DetailedSearchCriteria.h"
#include "files/FileItem.h"
#include "files/FileItemPatch.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace sorvandel {

class BrowserTab;

// What the selected items among a list come to: counts of their kinds and the bytes of the files. Plain
// value.
struct SelectionTotals {
    int shown = 0;             // selected items in the list
    int navigable = 0;         // of them, those with a navigation location (folders, openable packages)
    int files = 0;             // of them, those that are not folders
    int downloadableCloud = 0; // on the cloud only, or in error
    int evictableCloud = 0; // OneDrive items kept on this device (BrowserCommandTable::isEvictableCloudItem)
    int oneDrive = 0;       // in a OneDrive folder
    qint64 fileBytes = 0;   // of the files (unknown sizes add nothing)

    // What one item adds when selected.
    static SelectionTotals of(const FileItem& item);
    SelectionTotals& operator+=(const SelectionTotals& other);
    SelectionTotals& operator-=(const SelectionTotals& other);
    friend bool operator==(const SelectionTotals&, const SelectionTotals&) = default;
};

// The selection totals of one tab's items for its search (BrowserTab::itemsForSearch), kept so that a
// change costs what changed: read again with nothing changed, they cost a comparison;
// after the folder's listing was patched by path (BrowserModel::itemsPatch) right after the revision they
// were counted on, with the same selection and no search narrowing the listing, they follow the patch;
// when the selection lost paths and nothing else changed, they lose what those paths' items added (the
// paths of items that went are taken out of a selection a turn after the items);
// after any other change they are counted anew over the items. Main thread.
class SelectionTally {
public:
    const SelectionTotals& of(const BrowserTab& tab);

    // Counts anew over `items` for `selection`.
    void recount(const QList<FileItem>& items, const QSet<QString>& selection);
    // Follows a patch of the list last counted (the selection unchanged).
    void follow(const FileItemPatch& patch);
    // Follows `selection` over the list last counted when it holds only paths of the selection last
    // counted; false (nothing changed) when it holds another.
    bool narrow(const QSet<QString>& selection);
    const SelectionTotals& totals() const { return m_totals; }
    // How many times the totals were counted over a whole list.
    int recounts() const { return m_recounts; }

private:
    // What the totals were counted on. The browser stands for its listing, whose revision says when it
    // changed.
    struct Basis {
        const void* browser = nullptr;
        int itemsRevision = -1;
        bool wholeListing = false;
        QString searchText;
        BrowserSearchScope searchScope = BrowserSearchScope::currentFolder;
        DetailedSearchCriteria criteria;
        int recursiveSearchRevision = -1;
        QSet<QString> selection;
    };
    void take(const FileItem& item, int sign);

    std::optional<Basis> m_basis;
    QSet<QString> m_selection;
    // What the listed items of each selected path add to the totals.
    QHash<QString, SelectionTotals> m_counted;
    SelectionTotals m_totals;
    int m_recounts = 0;
};

} // namespace sorvandel
