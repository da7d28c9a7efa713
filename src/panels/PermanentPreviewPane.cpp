/*
 * A side pane that follows the selection: with no item or several it shows a placeholder, with one
 * item a preview above its details. `setInputs` is the entry point; it stores the selection, then
 * asks for the preview and, when the owner supplied no item, for the item's details. The two loads
 * run apart on pool threads and report back to the pane, which tests their path before showing
 * them. `m_previewKey` tells contents apart under one path, and `m_shownItem` is the item whose
 * details are on screen and whose look the icon takes.
 */
#include "panels/PermanentPreviewPane.h"

#include "operations/FileTableValueFormatter.h"
#include "panels/PanelStyle.h"
#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "views/MiddleTruncatedLabel.h"
#include "views/SymbolIcons.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Images are decoded for a box of twice the pane's width, enough for a high-density screen.
constexpr QSize previewBox(2 * PermanentPreviewPane::paneWidth, 2 * PermanentPreviewPane::paneWidth);

QFrame* paneDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    return line;
}

QLabel* headline(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(PanelStyle::headlineFont());
    return label;
}

// The callback is copied into the connection and may be empty, in which case a click does nothing.
// `setCanEditTags` finds the buttons by this object name, so the two must stay the same.
QPushButton* tagButton(const QString& title, const std::function<void()>& onEditTags, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(u"previewEditTagsButton"_s);
    button->setFlat(true);
    button->setStyleSheet(u"text-align: left; padding: 0px;"_s);
    PanelStyle::makeSecondary(button);
    QObject::connect(button, &QPushButton::clicked, parent, [onEditTags] {
        if (onEditTags)
            onEditTags();
    });
    return button;
}

} // namespace

// A folder shows its kind alone, even if a size is set; so does a file whose size is unknown.
QString PreviewInformationView::kindAndSize(const FileItem& item) {
    if (!item.isDirectory && item.fileSize)
        return item.kindDescription + u" – "_s + FileTableValueFormatter::fileSize(*item.fileSize);
    return item.kindDescription;
}

QString PreviewInformationView::dateText(const std::optional<QDateTime>& date, const QDateTime& now) {
    if (!date)
        return u"--"_s;
    return FileTableValueFormatter::modificationDate(*date, now, QTimeZone::systemTimeZone());
}

// Builds the details of one item once and has no way to update them; `showInformation` replaces
// the whole widget when the item changes.
PreviewInformationView::PreviewInformationView(const FileItem& item, const std::function<void()>& onEditTags,
                                               QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"previewInformation"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(3);
    auto* name = new MiddleTruncatedLabel(item.name, 2, this);
    name->setObjectName(u"previewItemName"_s);
    // The label may shorten a long name, so assistive tools are given the whole one.
    name->setAccessibleName(item.name);
    name->setFont(PanelStyle::headlineFont());
    auto* kind = new QLabel(kindAndSize(item), this);
    kind->setObjectName(u"previewKindAndSize"_s);
    kind->setTextFormat(Qt::PlainText);
    kind->setFont(PanelStyle::captionFont());
    kind->setWordWrap(true);
    PanelStyle::makeSecondary(kind);
    heading->addWidget(name);
    heading->addWidget(kind);
    column->addLayout(heading);

    QLabel* information = headline(u"情報"_s, this);
    information->setContentsMargins(0, 2, 0, 0);
    column->addWidget(information);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(7);
    // Taken once, so both dates are formatted against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    const auto row = [&](int index, const QString& title, const std::optional<QDateTime>& date,
                         const QString& objectName) {
        auto* label = new QLabel(title, this);
        label->setFont(PanelStyle::captionFont());
        PanelStyle::makeSecondary(label);
        auto* value = new QLabel(dateText(date, now), this);
        value->setObjectName(objectName);
        value->setFont(PanelStyle::captionFont());
        value->setWordWrap(true);
        grid->addWidget(label, index, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(value, index, 1, Qt::AlignLeft | Qt::AlignTop);
    };
    row(0, u"作成日"_s, item.creationDate, u"previewCreationDate"_s);
    row(1, u"変更日"_s, item.modificationDate, u"previewModificationDate"_s);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    QLabel* tags = headline(u"タグ"_s, this);
    tags->setContentsMargins(0, 2, 0, 0);
    column->addWidget(tags);
    // Without tags the section is a single button for adding some, and the constructor ends here.
    if (item.tags.isEmpty()) {
        column->addWidget(tagButton(u"タグを追加…"_s, onEditTags, this));
        return;
    }
    auto* list = new QVBoxLayout;
    list->setSpacing(6);
    for (const FinderTag& tag : item.tags) {
        auto* tagRow = new QHBoxLayout;
        tagRow->setSpacing(6);
        // An uncoloured tag gets an empty ring, so its name still lines up with the others.
        tagRow->addWidget(PanelStyle::tagDot(tag.color, 9, true, this), 0, Qt::AlignVCenter);
        auto* tagName = new QLabel(tag.name, this);
        tagName->setObjectName(u"previewTagName"_s);
        // Tag names are arbitrary text; as plain text, a name such as "<b>" is shown literally.
        tagName->setTextFormat(Qt::PlainText);
        tagRow->addWidget(tagName);
        tagRow->addStretch(1);
        list->addLayout(tagRow);
    }
    list->addWidget(tagButton(u"タグを編集…"_s, onEditTags, this));
    column->addLayout(list);
}

// The owner's item wins over the loaded one. Either is used only if its standardized path is the
// selected one, so details left from an earlier selection are never shown for the new one.
std::optional<FileItem> PermanentPreviewPane::resolvedItem(const QString& url,
                                                           const std::optional<FileItem>& item,
                                                           const std::optional<FileItem>& loadedItem) {
    const QString key = Location::standardized(url);
    if (item && Location::standardized(item->url) == key)
        return item;
    if (loadedItem && Location::standardized(loadedItem->url) == key)
        return loadedItem;
    return std::nullopt;
}

QString PermanentPreviewPane::placeholderTitle(qsizetype count) {
    if (count == 0)
        return u"項目を選択"_s;
    return QString::number(count) + u"項目を選択中"_s;
}

// For one item this is its file name, otherwise the count: three items give "3項目を選択中".
QString PermanentPreviewPane::accessibleValue(qsizetype count, const std::optional<QString>& singleURL) {
    if (count == 0)
        return u"項目が選択されていません"_s;
    if (count == 1 && singleURL)
        return PathCodec::fileName(Location::standardized(*singleURL));
    return QString::number(count) + u"項目を選択中"_s;
}

PermanentPreviewPane::PermanentPreviewPane(std::function<void()> onEditTags, PreviewPaneLoaders loaders,
                                           QWidget* parent)
    : SelectionPreview(parent)
    , m_onEditTags(std::move(onEditTags))
    , m_loaders(std::move(loaders))
    , m_previewLoads(this, ThreadPools::userInitiated(),
                     [this](const QString& path, PreviewLoad loaded) {
                         // The load delivers only for the path it wants; this also compares the
                         // path the pane itself is showing.
                         if (m_previewPath != path)
                             return;
                         // A load joined while it ran reads what was there when it began: contents
                         // newer than that are read again.
                         if (loaded.key != m_previewKey)
                             requestPreview(path);
                         else
                             showPreview(loaded.preview);
                     })
    , m_itemLoads(this, ThreadPools::userInitiated(), [this](const QString&, LoadedItem loaded) {
        // The item may be empty when it could not be read. The progress indicator then stays, and
        // `itemLoaded` is still emitted with the path as the selection held it.
        m_loadedItem = std::move(loaded.item);
        showInformation();
        Q_EMIT itemLoaded(loaded.path);
    }) {
    // Empty loaders get the real ones. Both are called on pool threads, so a replacement must not
    // touch widgets.
    if (!m_loaders.loadPreview)
        m_loaders.loadPreview = &QuickLookPreview::load;
    if (!m_loaders.loadItem)
        m_loaders.loadItem = [](const QString& path) -> std::optional<FileItem> {
            Result<FileItem> item = FileItem::make(path);
            if (!item)
                return std::nullopt;
            return std::move(*item);
        };
    setObjectName(u"permanentPreviewPane"_s);
    setAccessibleName(u"プレビューペイン"_s);
    setMinimumWidth(minimumPaneWidth);
    setMaximumWidth(paneWidth);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    header->addWidget(headline(u"プレビュー"_s, this));
    header->addStretch(1);
    column->addLayout(header);
    column->addWidget(paneDivider(this));

    m_content = new QStackedWidget(this);
    column->addWidget(m_content, 1);

    auto* placeholder = new QWidget(m_content);
    placeholder->setObjectName(u"previewPlaceholder"_s);
    auto* placeholderLayout = new QVBoxLayout(placeholder);
    placeholderLayout->addStretch(1);
    auto* symbol = new QLabel(placeholder);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(SymbolIcons::icon(u"doc.richtext"_s).pixmap(36, 36));
    m_placeholderTitle = new QLabel(placeholder);
    m_placeholderTitle->setObjectName(u"previewPlaceholderTitle"_s);
    m_placeholderTitle->setAlignment(Qt::AlignCenter);
    m_placeholderTitle->setFont(PanelStyle::headlineFont());
    PanelStyle::makeSecondary(m_placeholderTitle);
    placeholderLayout->addWidget(symbol);
    placeholderLayout->addWidget(m_placeholderTitle);
    placeholderLayout->addStretch(1);
    // The page order matters: `setInputs` picks the pages by number, 0 for this one and 1 for the
    // single item added below.
    m_content->addWidget(placeholder);

    auto* single = new QWidget(m_content);
    single->setObjectName(u"previewSingleItem"_s);
    auto* singleLayout = new QVBoxLayout(single);
    singleLayout->setContentsMargins(0, 0, 0, 0);
    singleLayout->setSpacing(0);
    m_previewPages = new QStackedWidget(single);
    m_previewPages->setObjectName(u"previewContent"_s);
    m_imageView = new QLabel(m_previewPages);
    m_imageView->setObjectName(u"previewImage"_s);
    m_imageView->setAlignment(Qt::AlignCenter);
    // A label holding a pixmap asks for at least the pixmap's size, which would keep the pane from
    // shrinking. With this minimum it can shrink, and `updateImage` fits the picture to the new
    // size.
    m_imageView->setMinimumSize(1, 1);
    m_textView = new QPlainTextEdit(m_previewPages);
    m_textView->setObjectName(u"previewText"_s);
    m_textView->setReadOnly(true);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_iconView = new QLabel(m_previewPages);
    m_iconView->setObjectName(u"previewIcon"_s);
    m_iconView->setAlignment(Qt::AlignCenter);
    m_loadingPreview = new QWidget(m_previewPages);
    // An empty page, shown from a request until its result arrives, so the previous item's preview
    // does not stand under the new one.
    m_previewPages->addWidget(m_loadingPreview);
    m_previewPages->addWidget(m_imageView);
    m_previewPages->addWidget(m_textView);
    m_previewPages->addWidget(m_iconView);
    singleLayout->addWidget(m_previewPages, 1);
    singleLayout->addWidget(paneDivider(single));

    // Either the progress indicator (at least 110 high) or the information (150 to 260 high) stands
    // under the preview; the hidden one takes no room.
    m_progressPage = new QWidget(single);
    m_progressPage->setObjectName(u"previewItemProgress"_s);
    m_progressPage->setMinimumHeight(110);
    auto* progressLayout = new QVBoxLayout(m_progressPage);
    auto* progress = new QProgressBar(m_progressPage);
    // Equal bounds make a busy indicator with no percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(60, 8);
    progressLayout->addWidget(progress, 0, Qt::AlignCenter);
    m_informationScroll = new QScrollArea(single);
    m_informationScroll->setObjectName(u"previewInformationScroll"_s);
    m_informationScroll->setWidgetResizable(true);
    m_informationScroll->setFrameShape(QFrame::NoFrame);
    m_informationScroll->setMinimumHeight(150);
    m_informationScroll->setMaximumHeight(260);
    m_informationScroll->hide();
    singleLayout->addWidget(m_progressPage);
    singleLayout->addWidget(m_informationScroll);
    m_content->addWidget(single);

    // Sets the empty state through the same path as later changes. It uses the pages, labels and
    // scroll area made above, so it has to come last.
    setInputs({}, std::nullopt);
}

// The first path is passed on whatever the count; the other overload drops it unless exactly one
// item is selected.
void PermanentPreviewPane::setInputs(const QStringList& urls, const std::optional<FileItem>& item) {
    setInputs(urls.size(), urls.isEmpty() ? std::nullopt : std::optional<QString>(urls.first()), item);
}

void PermanentPreviewPane::setInputs(qsizetype count, const std::optional<QString>& singleURL,
                                     const std::optional<FileItem>& item) {
    // One selected item without its path shows as none.
    m_count = count == 1 && !singleURL ? 0 : std::max<qsizetype>(count, 0);
    // From here on `m_singleURL` holds a path exactly when `m_count` is 1. The code below and the
    // item functions dereference it after testing the count alone.
    m_singleURL = m_count == 1 ? singleURL : std::nullopt;
    m_item = item;
    setAccessibleDescription(accessibleValue(m_count, m_singleURL));
    if (m_count != 1) {
        m_placeholderTitle->setText(placeholderTitle(m_count));
        m_content->setCurrentIndex(0);
        // Forgetting path and key means that selecting the same item again asks for a new preview,
        // and that a load still out is not shown.
        m_previewPath.reset();
        m_previewKey.clear();
        m_preview.reset();
        m_previewLoads.clear();
    } else {
        m_content->setCurrentIndex(1);
        const QString path = Location::standardized(*m_singleURL);
        // A new item, or new contents under the same name, gets a new preview; the same item keeps the
        // one shown.
        const QString key = previewKey(path, m_item);
        if (m_previewPath != path || m_previewKey != key) {
            m_previewKey = key;
            requestPreview(path);
        }
    }
    // Comes before `showInformation`, since it may clear the loaded item that the latter reads.
    updateItemLoad();
    showInformation();
}

// `m_previewKey` must be set before this call, because the load carries a copy of it. If a load of
// the same path is still out, this request joins it: one begun under key A returns A, and when the
// pane now holds B, the delivery callback calls this again and a load with B starts.
void PermanentPreviewPane::requestPreview(const QString& path) {
    m_previewPath = path;
    m_preview.reset();
    m_previewPages->setCurrentWidget(m_loadingPreview);
    m_previewLoads.request(path, [load = m_loaders.loadPreview, path, key = m_previewKey] {
        return PreviewLoad{key, load(path, previewBox)};
    });
}

// The preview is stored first because `updateImage` and `updateIcon` read it from the member. It
// is kept afterwards, so a resize or a changed appearance can redraw without another load.
void PermanentPreviewPane::showPreview(const QuickLookPreview& preview) {
    m_preview = preview;
    switch (preview.kind) {
    case QuickLookPreview::Kind::Image:
        m_previewPages->setCurrentWidget(m_imageView);
        updateImage();
        break;
    case QuickLookPreview::Kind::Text:
        m_textView->setPlainText(preview.text);
        m_previewPages->setCurrentWidget(m_textView);
        break;
    case QuickLookPreview::Kind::Information:
        updateIcon();
        m_previewPages->setCurrentWidget(m_iconView);
        break;
    }
    Q_EMIT previewShown(preview.path);
}

// Called when a preview arrives, when the details change and when the folder appearance changes,
// in any order; it does nothing unless the preview now held is an icon.
void PermanentPreviewPane::updateIcon() {
    if (!m_preview || m_preview->kind != QuickLookPreview::Kind::Information)
        return;
    // Drawn as the item views draw the listed item (its tag or OneDrive colour), else as read with the
    // preview.
    const std::optional<FileItem>& item = m_shownItem ? m_shownItem : m_preview->item;
    QPixmap icon = QPixmap::fromImage(QuickLookPreview::iconFor(m_preview->image, item, m_appearance));
    // Fits the icon into 128 by 128 with its proportions kept, enlarging a smaller one: 64 by 32
    // becomes 128 by 64.
    if (!icon.isNull())
        icon = icon.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_iconView->setPixmap(icon);
}

void PermanentPreviewPane::setOneDriveDefaultAppearance(OneDriveDefaultFolderAppearance appearance) {
    // exchange stores the new value and returns the old one, so the icon is redrawn only on a real
    // change.
    if (std::exchange(m_appearance, appearance) != appearance)
        updateIcon();
}

// Builds the text whose change means "load again". A file changed at 1000 ms, with no creation
// date and 5 bytes long, gives the path, a newline and "1000||5|f"; a missing value leaves its
// place empty. Without an item for exactly this path the key is the path alone, so an item that
// arrives later changes the key and the preview is requested again.
QString PermanentPreviewPane::previewKey(const QString& path, const std::optional<FileItem>& item) {
    if (!item || item->url != path)
        return path;
    // The same name with other contents (written in place, or another file renamed over it, which may
    // even reuse the inode) shows another modification time, size or birth time.
    const auto stamp = [](const std::optional<QDateTime>& date) {
        return date ? QString::number(date->toMSecsSinceEpoch()) : QString();
    };
    return path + u'\n' + stamp(item->modificationDate) + u'|' + stamp(item->creationDate) + u'|' +
           (item->fileSize ? QString::number(*item->fileSize) : QString()) + u'|' +
           (item->isDirectory ? u"d"_s : u"f"_s);
}

void PermanentPreviewPane::updateImage() {
    if (!m_preview || m_preview->kind != QuickLookPreview::Kind::Image)
        return;
    // The area is counted in device pixels. A label of 300 by 200 at ratio 2 gives 600 by 400, so
    // an image of 1200 by 600 shrinks to 600 by 300; setting the ratio on the pixmap then shows it
    // as 300 by 150. An image that already fits is not enlarged.
    const QSize area = m_imageView->size() * devicePixelRatioF();
    // Scaling starts from the stored image on every call, so repeated resizing does not degrade
    // the picture.
    QImage shown = m_preview->image;
    if (shown.width() > area.width() || shown.height() > area.height())
        shown = shown.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(shown);
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    m_imageView->setPixmap(pixmap);
}

void PermanentPreviewPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateImage();
}

// Starts or drops the load of the item's details when the selected path changes. `m_loadKeySet`
// marks that a key was stored at all, since an empty key is also a valid one, meaning no single
// item.
void PermanentPreviewPane::updateItemLoad() {
    const std::optional<QString> key =
        m_count == 1 ? std::optional<QString>(Location::standardized(*m_singleURL)) : std::nullopt;
    // The load follows the selected path alone: the owner's item coming or going starts nothing.
    if (key == m_loadKey && m_loadKeySet)
        return;
    m_loadKey = key;
    m_loadKeySet = true;
    if (m_item || !key) {
        m_loadedItem.reset();
        // A result for an earlier selection would only ever be hidden again; it is dropped so that it
        // cannot replace the current selection's item.
        m_itemLoads.clear();
        return;
    }
    // The path exactly as the selection holds it.
    const bool started = m_itemLoads.request(*key, [load = m_loaders.loadItem, path = *m_singleURL] {
        return LoadedItem{path, load(path)};
    });
    // A request that joined a running load is not counted.
    if (started)
        ++m_itemLoadCount;
}

void PermanentPreviewPane::showsInformation(bool shows) {
    m_progressPage->setVisible(!shows);
    m_informationScroll->setVisible(shows);
}

void PermanentPreviewPane::showInformation() {
    if (m_count != 1) {
        m_shownItem.reset();
        // takeWidget passes ownership to the caller, so the old view is deleted here; deleting
        // null does nothing. `m_information` must be cleared with it, because `setCanEditTags`
        // uses the pointer.
        delete m_informationScroll->takeWidget();
        m_information = nullptr;
        // The next single item starts from the progress indicator until its information is known.
        showsInformation(false);
        return;
    }
    const std::optional<FileItem> resolved = resolvedItem(*m_singleURL, m_item, m_loadedItem);
    // Nothing changed and the view matches, so the existing one stays, along with its scroll
    // position. An item not yet known ends here as well, with the progress indicator already
    // showing.
    if (resolved == m_shownItem && (resolved.has_value() == (m_information != nullptr)))
        return;
    m_shownItem = resolved;
    if (!resolved) {
        showsInformation(false);
        delete m_informationScroll->takeWidget();
        m_information = nullptr;
        return;
    }
    // Needs `m_shownItem` as set above, because the icon takes its look from that item.
    updateIcon();
    auto* information = new PreviewInformationView(*resolved, m_onEditTags);
    delete m_informationScroll->takeWidget();
    // The scroll area takes ownership of the new view.
    m_informationScroll->setWidget(information);
    m_information = information;
    // The new view's buttons start enabled, so the last known state is applied to them again.
    setCanEditTags(m_canEditTags);
    showsInformation(true);
}

// The state is remembered even while no details are shown; `showInformation` applies it to the
// next view it builds.
void PermanentPreviewPane::setCanEditTags(bool canEdit) {
    m_canEditTags = canEdit;
    if (!m_information)
        return;
    for (QPushButton* button : m_information->findChildren<QPushButton*>(u"previewEditTagsButton"_s))
        button->setEnabled(canEdit);
}

} // namespace sorvandel
