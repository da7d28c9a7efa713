#pragma once

#include "files/BrowserSearchScope.h"
#include "files/DetailedSearchCriteria.h"

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace sorvandel {

class WorkspaceActivityStore;

// The sheet that edits a tab's detailed search filters and saves the tab's search under a name. Every
// criterion reaches the tab as it is edited, the sizes at each keystroke; "閉じる" and saving apply the
// size fields once more as they stand (a bound shown rounded is stored as shown), and Escape closes it
// leaving the criteria as they are. It opens showing the criteria in force. Main thread only; the
// activity store must outlive the sheet.
class DetailedSearchView final : public QDialog {
    Q_OBJECT
public:
    // The tab's criteria in force now; a plain read, called again after each edit is announced.
    using CriteriaSource = std::function<DetailedSearchCriteria()>;

    DetailedSearchView(CriteriaSource criteria, QString query, BrowserSearchScope scope,
                       WorkspaceActivityStore& activityStore, QWidget* parent = nullptr);

    // A size field's text as a byte bound: the whole text must be a number in the C library's syntax in
    // the C locale (no leading blank, nothing left over); megabytes × 1,000,000 truncated toward zero.
    // Text that does not parse, or whose byte count is not finite or lies outside the signed 64-bit
    // range, gives no bound.
    static std::optional<qint64> parseMegabytes(const QString& text);
    // A bound in megabytes with one decimal ("%.1f", period), or "" without a bound.
    static QString megabytesText(const std::optional<qint64>& bytes);
    // The name to save under (trimmed); nullopt when blank.
    static std::optional<QString> savedSearchName(const QString& typed);

    // Announces both size fields as edits, the minimum first.
    void applySizes();

    // The moment a date toggle switched on stores; the clock by default.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    void reject() override;

Q_SIGNALS:
    // The whole record with one criterion changed. The owner stores it before the sheet reads the
    // criteria again, so it connects directly (not queued).
    void criteriaEdited(const DetailedSearchCriteria& criteria);
    // The sheet is closing, by "閉じる" or Escape; emitted once.
    void closed();

private:
    DetailedSearchCriteria current() const;
    void write(const DetailedSearchCriteria& criteria);
    void showCriteria();
    void setDate(std::optional<QDateTime> DetailedSearchCriteria::*field, bool enabled);
    void clearCriteria();
    void saveSearch();
    void closeSheet(bool applyingSizes);

    CriteriaSource m_criteria;
    QString m_query;
    BrowserSearchScope m_scope;
    WorkspaceActivityStore& m_store;
    bool m_closed = false;

    QComboBox* m_kindPicker;
    QLineEdit* m_minimumField;
    QLineEdit* m_maximumField;
    QCheckBox* m_afterToggle;
    QDateEdit* m_afterPicker;
    QCheckBox* m_beforeToggle;
    QDateEdit* m_beforePicker;
    QLineEdit* m_tagField;
    QLineEdit* m_nameField;
    QPushButton* m_saveButton;
};

} // namespace sorvandel
