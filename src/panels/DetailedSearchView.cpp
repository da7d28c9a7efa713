/*
 * Runs a dialog that edits search criteria kept outside it. Each edit reads the criteria through
 * the callable given at construction, changes one field, emits the result as `criteriaEdited`,
 * then reads the criteria again to set the controls. This needs a receiver that stores the
 * criteria before the emit returns, or the next read shows the old ones. The two size texts stand
 * apart: they are filled once and afterwards only parsed or cleared. The lower part appends the
 * current criteria, with a name, to the saved searches in the store.
 */
#include "panels/DetailedSearchView.h"

#include "files/WorkspaceActivityStore.h"
#include "panels/PanelStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeZone>
#include <QUuid>
#include <cmath>
#include <cstdlib>
#include <locale.h>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// The C locale, made once: strtod_l reads a period as the decimal separator whatever the process's
// locale says.
locale_t cLocale() {
    // If newlocale fails, the null result is kept for the life of the process, and parseMegabytes
    // then returns no value.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

QString kindTitle(DetailedSearchKind kind) {
    switch (kind) {
    case DetailedSearchKind::any:
        return u"すべて"_s;
    case DetailedSearchKind::folder:
        return u"フォルダ"_s;
    case DetailedSearchKind::document:
        return u"書類"_s;
    case DetailedSearchKind::image:
        return u"画像"_s;
    case DetailedSearchKind::audio:
        return u"オーディオ"_s;
    case DetailedSearchKind::video:
        return u"ビデオ"_s;
    case DetailedSearchKind::archive:
        return u"アーカイブ"_s;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn about a kind left out.
    return {};
}

// The order here is the order of the picker's items. The change handler and showCriteria both
// convert between index and kind through this array, so it must hold each kind the picker offers.
const DetailedSearchKind allKinds[] = {DetailedSearchKind::any,      DetailedSearchKind::folder,
                                       DetailedSearchKind::document, DetailedSearchKind::image,
                                       DetailedSearchKind::audio,    DetailedSearchKind::video,
                                       DetailedSearchKind::archive};

} // namespace

// Converts a text in megabytes of 1,000,000 bytes to bytes, or gives nullopt unless the whole text
// is a number: "1.5" gives 1500000, while "1.5MB" and "" give nullopt.
std::optional<qint64> DetailedSearchView::parseMegabytes(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // strtod_l skips leading white space, so it is refused here; trailing space is caught by the
    // end check below. The cast is needed because isspace is undefined for negative values, which
    // bytes of UTF-8 can be where char is signed.
    if (bytes.isEmpty() || std::isspace(static_cast<unsigned char>(bytes.front())))
        return std::nullopt;
    const locale_t locale = cLocale();
    if (locale == locale_t(nullptr))
        return std::nullopt;
    const char* begin = bytes.constData();
    char* end = nullptr;
    const double megabytes = strtod_l(begin, &end, locale);
    // An embedded NUL or anything left over: not a number as a whole.
    if (end != begin + bytes.size())
        return std::nullopt;
    const double product = megabytes * 1'000'000.0;
    // 2^63 is exactly representable; every double below it (and at or above -2^63) fits the bound.
    constexpr double limit = 9223372036854775808.0;
    // Converting a double outside the range of qint64 is undefined, so the range is checked before
    // the cast. isfinite also turns away "inf" and "nan", which strtod_l accepts, and overflowing
    // input such as "1e400".
    if (!std::isfinite(product) || product >= limit || product < -limit)
        return std::nullopt;
    // The cast cuts off fractions of a byte: "0.0000015" is about 1.5 bytes and gives 1.
    return static_cast<qint64>(product);
}

// Rounds to one decimal, so 1234567 bytes reads "1.2". No bound gives an empty text, which
// parseMegabytes turns back into no bound.
QString DetailedSearchView::megabytesText(const std::optional<qint64>& bytes) {
    if (!bytes)
        return {};
    return QString::asprintf("%.1f", double(*bytes) / 1'000'000.0);
}

// Trims the name and gives nullopt if nothing is left. The save button's state and saveSearch both
// use it, so they agree on what counts as a name.
std::optional<QString> DetailedSearchView::savedSearchName(const QString& typed) {
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

DetailedSearchView::DetailedSearchView(CriteriaSource criteria, QString query, BrowserSearchScope scope,
                                       WorkspaceActivityStore& activityStore, QWidget* parent)
    : QDialog(parent)
    , m_criteria(std::move(criteria))
    , m_query(std::move(query))
    , m_scope(scope)
    , m_store(activityStore) {
    setObjectName(u"detailedSearchView"_s);
    setWindowTitle(u"詳細検索"_s);
    QVBoxLayout* column = PanelStyle::sheetColumn(this, 500);
    PanelStyle::addTitle(column, u"詳細検索"_s, PanelStyle::title2Font());

    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(new QLabel(u"種類"_s, this));
    m_kindPicker = new QComboBox(this);
    m_kindPicker->setObjectName(u"detailedSearchKindPicker"_s);
    for (DetailedSearchKind kind : allKinds)
        m_kindPicker->addItem(kindTitle(kind), toRawValue(kind));
    kindRow->addWidget(m_kindPicker, 1);
    column->addLayout(kindRow);

    auto* sizeRow = new QHBoxLayout;
    m_minimumField = new QLineEdit(this);
    m_minimumField->setObjectName(u"minimumSizeField"_s);
    m_minimumField->setPlaceholderText(u"最小サイズ（MB）"_s);
    m_maximumField = new QLineEdit(this);
    m_maximumField->setObjectName(u"maximumSizeField"_s);
    m_maximumField->setPlaceholderText(u"最大サイズ（MB）"_s);
    sizeRow->addWidget(m_minimumField);
    sizeRow->addWidget(m_maximumField);
    column->addLayout(sizeRow);

    // The toggle and picker are references to pointers, so each call creates the widgets and
    // stores them in the members passed in.
    const auto dateRow = [&](const QString& title, const QString& name, QCheckBox*& toggle,
                             QDateEdit*& picker) {
        auto* row = new QHBoxLayout;
        toggle = new QCheckBox(title, this);
        toggle->setObjectName(name + u"Toggle"_s);
        picker = new QDateEdit(this);
        picker->setObjectName(name + u"Picker"_s);
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(u"yyyy/MM/dd"_s);
        row->addWidget(toggle);
        row->addWidget(picker);
        row->addStretch(1);
        column->addLayout(row);
    };
    dateRow(u"更新日の開始"_s, u"modifiedAfter"_s, m_afterToggle, m_afterPicker);
    dateRow(u"更新日の終了"_s, u"modifiedBefore"_s, m_beforeToggle, m_beforePicker);

    m_tagField = new QLineEdit(this);
    m_tagField->setObjectName(u"requiredTagField"_s);
    m_tagField->setPlaceholderText(u"タグ名"_s);
    column->addWidget(m_tagField);

    auto* buttons = new QHBoxLayout;
    auto* clear = new QPushButton(u"条件を消去"_s, this);
    clear->setObjectName(u"clearCriteriaButton"_s);
    // Push buttons in a QDialog are autoDefault unless told otherwise, and would take over Enter
    // while focused. Turning that off leaves Enter to the close button.
    clear->setAutoDefault(false);
    auto* close = new QPushButton(u"閉じる"_s, this);
    close->setObjectName(u"closeDetailedSearchButton"_s);
    close->setDefault(true);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(close);
    column->addLayout(buttons);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setFixedWidth(460);
    column->addWidget(divider);
    auto* heading = new QLabel(u"保存済み検索"_s, this);
    heading->setFont(PanelStyle::headlineFont());
    column->addWidget(heading);
    auto* saveRow = new QHBoxLayout;
    m_nameField = new QLineEdit(this);
    m_nameField->setObjectName(u"savedSearchNameField"_s);
    m_nameField->setPlaceholderText(u"検索の名前"_s);
    m_saveButton = new QPushButton(u"現在の条件を保存"_s, this);
    m_saveButton->setObjectName(u"saveSearchButton"_s);
    m_saveButton->setAutoDefault(false);
    m_saveButton->setEnabled(false);
    saveRow->addWidget(m_nameField, 1);
    saveRow->addWidget(m_saveButton);
    column->addLayout(saveRow);
    setFixedWidth(500);

    // The size texts start from the tab's bounds once; afterwards they are the user's.
    const DetailedSearchCriteria initial = current();
    m_minimumField->setText(megabytesText(initial.minimumSize));
    m_maximumField->setText(megabytesText(initial.maximumSize));
    // Runs before the connections below, so filling the controls cannot be taken for an edit.
    showCriteria();

    connect(m_kindPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0 || index >= int(std::size(allKinds)))
            return;
        DetailedSearchCriteria criteria = current();
        criteria.kind = allKinds[index];
        write(criteria);
    });
    // Each edit of a size field is in force at once, as the other criteria are: a text that is no
    // number removes the bound while it stands.
    const auto applySize = [this](std::optional<qint64> DetailedSearchCriteria::*bound) {
        // `bound` is captured by value because the returned handler outlives this call of
        // applySize.
        return [this, bound](const QString& text) {
            DetailedSearchCriteria criteria = current();
            criteria.*bound = parseMegabytes(text);
            write(criteria);
        };
    };
    // textEdited fires for typing but not for setText or clear, so changes made by the code itself
    // write no criteria.
    connect(m_minimumField, &QLineEdit::textEdited, this, applySize(&DetailedSearchCriteria::minimumSize));
    connect(m_maximumField, &QLineEdit::textEdited, this, applySize(&DetailedSearchCriteria::maximumSize));
    connect(m_tagField, &QLineEdit::textEdited, this, [this](const QString& text) {
        DetailedSearchCriteria criteria = current();
        criteria.requiredTag = text;
        write(criteria);
    });
    connect(m_afterToggle, &QCheckBox::toggled, this,
            [this](bool on) { setDate(&DetailedSearchCriteria::modifiedAfter, on); });
    connect(m_beforeToggle, &QCheckBox::toggled, this,
            [this](bool on) { setDate(&DetailedSearchCriteria::modifiedBefore, on); });
    const auto pick = [this](std::optional<QDateTime> DetailedSearchCriteria::*field) {
        return [this, field](QDate date) {
            DetailedSearchCriteria criteria = current();
            // Keeps the local time of day and replaces only the day: a bound of 3 May 14:30 with
            // 10 May picked becomes 10 May 14:30. Without a bound, the current time is used.
            const QDateTime previous = (criteria.*field).value_or(now()).toLocalTime();
            criteria.*field = QDateTime(date, previous.time());
            write(criteria);
        };
    };
    connect(m_afterPicker, &QDateEdit::dateChanged, this, pick(&DetailedSearchCriteria::modifiedAfter));
    connect(m_beforePicker, &QDateEdit::dateChanged, this, pick(&DetailedSearchCriteria::modifiedBefore));
    connect(clear, &QPushButton::clicked, this, &DetailedSearchView::clearCriteria);
    connect(close, &QPushButton::clicked, this, [this] { closeSheet(true); });
    // textChanged, unlike textEdited, also fires when saveSearch clears the field, which disables
    // the button again.
    connect(m_nameField, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_saveButton->setEnabled(savedSearchName(text).has_value()); });
    connect(m_saveButton, &QPushButton::clicked, this, &DetailedSearchView::saveSearch);
}

DetailedSearchCriteria DetailedSearchView::current() const {
    // The local copy keeps the callable alive while it runs, even if the call destroys this view.
    // An empty callable gives default criteria.
    const CriteriaSource read = m_criteria;
    return read ? read() : DetailedSearchCriteria{};
}

// Sends the criteria out and then shows what the source returns, so the controls follow the owner
// even if it kept something else. A receiver may delete the view during the emit, hence the
// QPointer.
void DetailedSearchView::write(const DetailedSearchCriteria& criteria) {
    const QPointer<DetailedSearchView> self(this);
    Q_EMIT criteriaEdited(criteria);
    if (self)
        showCriteria();
}

// Sets the controls from the criteria with their signals blocked, since a change reported here
// would come back as another edit. The size texts are left alone: while "1." is being typed,
// rewriting it would turn it into "1.0".
void DetailedSearchView::showCriteria() {
    const DetailedSearchCriteria criteria = current();
    const QSignalBlocker kindBlocker(m_kindPicker);
    const auto kindIndex =
        std::find(std::begin(allKinds), std::end(allKinds), criteria.kind) - std::begin(allKinds);
    m_kindPicker->setCurrentIndex(int(kindIndex));
    // setText moves the cursor to the end, so a text that already matches is not set again while
    // the user types in it.
    if (m_tagField->text() != criteria.requiredTag) {
        const QSignalBlocker blocker(m_tagField);
        m_tagField->setText(criteria.requiredTag);
    }
    const auto showDate = [](const std::optional<QDateTime>& date, QCheckBox* toggle, QDateEdit* picker) {
        const QSignalBlocker toggleBlocker(toggle);
        const QSignalBlocker pickerBlocker(picker);
        toggle->setChecked(date.has_value());
        picker->setVisible(date.has_value());
        if (date)
            picker->setDate(DetailedSearchCriteria::dayOf(*date));
    };
    showDate(criteria.modifiedAfter, m_afterToggle, m_afterPicker);
    showDate(criteria.modifiedBefore, m_beforeToggle, m_beforePicker);
}

// Switching a date on starts it at the present moment; switching it off discards the bound, so a
// date chosen earlier does not come back.
void DetailedSearchView::setDate(std::optional<QDateTime> DetailedSearchCriteria::*field, bool enabled) {
    DetailedSearchCriteria criteria = current();
    if (enabled)
        criteria.*field = now();
    else
        criteria.*field = std::nullopt;
    write(criteria);
}

void DetailedSearchView::applySizes() {
    DetailedSearchCriteria criteria = current();
    criteria.minimumSize = parseMegabytes(m_minimumField->text());
    Q_EMIT criteriaEdited(criteria);
    // Reads again so that the second emit builds on what the owner holds after the first.
    criteria = current();
    criteria.maximumSize = parseMegabytes(m_maximumField->text());
    Q_EMIT criteriaEdited(criteria);
}

void DetailedSearchView::clearCriteria() {
    write(DetailedSearchCriteria{});
    // showCriteria does not touch the size texts, so they are emptied here; otherwise applySizes
    // would later bring the old bounds back.
    m_minimumField->clear();
    m_maximumField->clear();
}

// Applies the size texts first so that the saved criteria include them. Query and scope are the
// ones given at construction, while the criteria are read now. Each save gets a new id, so using a
// name twice makes two entries.
void DetailedSearchView::saveSearch() {
    applySizes();
    if (const std::optional<QString> name = savedSearchName(m_nameField->text())) {
        SavedSearch search;
        search.id = QUuid::createUuid();
        search.name = *name;
        search.query = m_query;
        search.scope = m_scope;
        search.criteria = current();
        QList<SavedSearch> searches = m_store.savedSearches();
        searches.append(search);
        m_store.setSavedSearches(searches);
        m_store.persistSavedSearches();
    }
    m_nameField->clear();
}

// QDialog calls this for Escape. The size texts are not parsed again on this path, but edits
// already made stay in force.
void DetailedSearchView::reject() {
    closeSheet(false);
}

void DetailedSearchView::closeSheet(bool applyingSizes) {
    if (m_closed)
        return;
    // Set before anything is emitted, so a receiver that closes the sheet again returns at the
    // check above and `closed` is emitted once.
    m_closed = true;
    if (applyingSizes)
        applySizes();
    // A receiver of `closed` may delete the view, so done is called only if it still exists. The
    // result is Accepted on both paths, Escape included.
    const QPointer<DetailedSearchView> self(this);
    Q_EMIT closed();
    if (self)
        QDialog::done(QDialog::Accepted);
}

} // namespace sorvandel
