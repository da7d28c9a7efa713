#pragma once

#include "files/QuickLookPanelDriving.h"
#include "panels/QuickLookPreview.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace sorvandel {

// The preview panel: a tool window that shows the items of its data source one at a time (Left and Right
// step through them, Escape closes). Content is prepared off the main thread; only the latest request is
// applied. It appears without taking the keyboard and tells its delegate when it becomes active.
class QuickLookPreviewWindow final : public QWidget {
    Q_OBJECT

public:
    explicit QuickLookPreviewWindow(QWidget* parent = nullptr);

    void setDataSource(QuickLookPreviewDataSource* dataSource) { m_dataSource = dataSource; }
    void setDelegate(QuickLookPanelDelegate* delegate) { m_delegate = delegate; }
    // How the icon of a OneDrive folder without a colour of its own is drawn, as in the item views; for
    // the previews shown from then on.
    void setOneDriveDefaultAppearance(OneDriveDefaultFolderAppearance appearance) {
        m_appearance = appearance;
    }

    // Reads the data source again and shows its item at `index`.
    void reload(int index = 0);
    int currentIndex() const { return m_index; }
    // The preview on screen, or nullopt while the first one is loading.
    const std::optional<QuickLookPreview>& currentPreview() const { return m_preview; }

Q_SIGNALS:
    // A preview has been put on screen.
    void previewShown(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPreview(const QuickLookPreview& preview);
    void showInformation(const QuickLookPreview& preview);
    void updateImage();

    QuickLookPreviewDataSource* m_dataSource = nullptr;
    QuickLookPanelDelegate* m_delegate = nullptr;
    int m_index = 0;
    quint64 m_generation = 0;
    std::optional<QuickLookPreview> m_preview;
    OneDriveDefaultFolderAppearance m_appearance = OneDriveDefaultFolderAppearance::oneDrive;

    QLabel* m_title;
    QLabel* m_counter;
    QStackedWidget* m_pages;
    QLabel* m_imageView;
    QPlainTextEdit* m_textView;
    QLabel* m_iconView;
    QLabel* m_information;
};

} // namespace sorvandel
