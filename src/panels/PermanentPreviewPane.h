#pragma once

#include "files/FileItem.h"
#include "panels/LatestPathLoad.h"
#include "panels/QuickLookPreview.h"
#include "views/SelectionPreview.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace sorvandel {

// What the preview pane runs off the main thread; tests put fakes in.
struct PreviewPaneLoaders {
    // The preview of one item, fitted to `box` pixels (images decoded within the decoder's limits, text
    // capped, nothing remote). Default: QuickLookPreview::load.
    std::function<QuickLookPreview(const QString& path, QSize box)> loadPreview;
    // The listed item of one path; nullopt when it cannot be read. Default: FileItem::make.
    std::function<std::optional<FileItem>(const QString& path)> loadItem;
};

// The information under the preview: name, kind and size, creation and modification dates, tags and
// the button that asks to edit them. Main thread only.
class PreviewInformationView final : public QWidget {
    Q_OBJECT
public:
    PreviewInformationView(const FileItem& item, const std::function<void()>& onEditTags,
                           QWidget* parent = nullptr);

    // The kind, then " – " and the size for a file with a size; the kind alone otherwise.
    static QString kindAndSize(const FileItem& item);
    // A date row's value: "--" without a date, else the list's date text relative to `now`.
    static QString dateText(const std::optional<QDateTime>& date, const QDateTime& now);
};

// The preview pane: a placeholder for no or several selected items; for one item its preview (made off
// the main thread, only the newest request shown) above its information. The information shows the
// owner's listed item when it matches the selected path; otherwise the pane reads the item itself, off
// the main thread, once per selected path; a result for a path that is no longer selected is dropped.
// Both loads are joined by path (see LatestPathLoad): selecting a path again while its load is still
// out, on a mount that stopped answering, starts no second one. Main thread only.
class PermanentPreviewPane final : public SelectionPreview {
    Q_OBJECT
public:
    // Its width: the ideal, which it never exceeds, and the narrowest it gives way to when the item area
    // beside it would otherwise fall below a readable width.
    static constexpr int paneWidth = 280;
    static constexpr int minimumPaneWidth = 220;

    explicit PermanentPreviewPane(std::function<void()> onEditTags, PreviewPaneLoaders loaders = {},
                                  QWidget* parent = nullptr);

    QSize sizeHint() const override { return {paneWidth, QWidget::sizeHint().height()}; }

    // The selection (only the count and the first path are used) and the owner's listed item of the
    // single selected path, when it has one.
    void setInputs(const QStringList& urls, const std::optional<FileItem>& item) override;
    // The same from the selection's size and, when it holds one path, that path.
    void setInputs(qsizetype count, const std::optional<QString>& singleURL,
                   const std::optional<FileItem>& item);
    // Whether the tag button can be pressed now (its command's enabled state); it is pressable until told.
    void setCanEditTags(bool canEdit);
    // How the icon of a OneDrive folder without a colour of its own is drawn, as in the item views.
    void setOneDriveDefaultAppearance(OneDriveDefaultFolderAppearance appearance);
    // What the shown preview stands for: `path`, with the owner's listed `item` of that path its
    // modification and birth times, size and kind; a preview is made again when this changes.
    static QString previewKey(const QString& path, const std::optional<FileItem>& item);

    // The item the information shows: the owner's when its standardized path is `url`'s, else the loaded
    // one under the same condition, else none.
    static std::optional<FileItem> resolvedItem(const QString& url, const std::optional<FileItem>& item,
                                                const std::optional<FileItem>& loadedItem);
    // "項目を選択" for none, the count followed by "項目を選択中" for several.
    static QString placeholderTitle(qsizetype count);
    // The accessible value: the item's name, the count with "項目を選択中", or "項目が選択されていません".
    static QString accessibleValue(qsizetype count, const std::optional<QString>& singleURL);

    const std::optional<FileItem>& loadedItem() const { return m_loadedItem; }
    const std::optional<QuickLookPreview>& shownPreview() const { return m_preview; }
    // The information block shown now, or nullptr (placeholder or progress indicator).
    PreviewInformationView* information() const { return m_information; }
    // How many item loads were started (tests check that none ran).
    int itemLoadCount() const { return m_itemLoadCount; }

Q_SIGNALS:
    void previewShown(const QString& path);
    void itemLoaded(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void requestPreview(const QString& path);
    void showPreview(const QuickLookPreview& preview);
    void updateImage();
    void updateIcon();
    void updateItemLoad();
    void showInformation();
    void showsInformation(bool shows);

    std::function<void()> m_onEditTags;
    bool m_canEditTags = true;
    PreviewPaneLoaders m_loaders;
    qsizetype m_count = 0;
    std::optional<QString> m_singleURL;
    std::optional<FileItem> m_item;
    std::optional<FileItem> m_loadedItem;
    std::optional<FileItem> m_shownItem;
    std::optional<QString> m_previewPath;
    QString m_previewKey; // previewKey() of the preview asked for last
    OneDriveDefaultFolderAppearance m_appearance = OneDriveDefaultFolderAppearance::oneDrive;
    std::optional<QString> m_loadKey;
    bool m_loadKeySet = false;
    int m_itemLoadCount = 0;
    std::optional<QuickLookPreview> m_preview;

    QStackedWidget* m_content;
    QLabel* m_placeholderTitle;
    QStackedWidget* m_previewPages;
    QLabel* m_imageView;
    QPlainTextEdit* m_textView;
    QLabel* m_iconView;
    QWidget* m_loadingPreview;
    QWidget* m_progressPage;
    QScrollArea* m_informationScroll;
    PreviewInformationView* m_information = nullptr;

    // A loaded item with the path it was read at, exactly as the selection held it.
    struct LoadedItem {
        QString path;
        std::optional<FileItem> item;
    };
    // A preview with the previewKey() it was asked for.
    struct PreviewLoad {
        QString key;
        QuickLookPreview preview;
    };
    LatestPathLoad<PreviewLoad> m_previewLoads;
    LatestPathLoad<LoadedItem> m_itemLoads;
};

} // namespace sorvandel
