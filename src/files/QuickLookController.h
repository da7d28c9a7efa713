#pragma once

#include "files/QuickLookPanelDriving.h"
#include "files/QuickLookSourceWindowDriving.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

namespace sorvandel {

// The one process-wide driver of the preview panel: the window's preview action toggles it for the
// selection, the models keep an open panel following the selection, and the item views ask whether it is
// up for their window. Serves as the panel's data source and delegate and keeps the keyboard in the
// browser window that opened the panel. Main thread only.
class QuickLookController final : public QObject,
                                  public QuickLookPreviewDataSource,
                                  public QuickLookPanelDelegate {
    Q_OBJECT

public:
    using SourceWindowProvider = std::function<QuickLookSourceWindowDriving*()>;

    QuickLookController(std::shared_ptr<QuickLookPanelDriving> panelDriver,
                        SourceWindowProvider sourceWindowProvider, QObject* parent = nullptr);

    // The shared controller, made on first use with the drivers registered by setSharedDrivers() (the
    // user interface registers the preview window at start-up); without them no panel can be shown.
    static QuickLookController* shared();
    static void setSharedDrivers(std::function<std::shared_ptr<QuickLookPanelDriving>()> makePanelDriver,
                                 SourceWindowProvider sourceWindowProvider);

    // Shows the panel for the existing items among `paths`, or hides it if it is visible. Does nothing
    // when none of the paths exists.
    void toggle(const QStringList& paths);
    // Follows a new selection while the panel is visible; an empty selection closes it unless
    // keepsOpenWhenSelectionEmpties is set.
    void updateIfVisible(const QStringList& paths);
    // Takes the panel off screen if it is up (a file is being opened with its application).
    void orderOut();
    // Whether the panel is up and belongs to `window` (nullptr stands for no window).
    bool isVisible(const QuickLookSourceWindowDriving* window) const;
    // Whether the panel is up, whichever window it belongs to.
    bool isPanelVisible() const { return m_panelDriver->isVisible(); }

    const QStringList& previewURLs() const { return m_previewURLs; }
    bool keepsOpenWhenSelectionEmpties() const { return m_keepsOpenWhenSelectionEmpties; }
    void setKeepsOpenWhenSelectionEmpties(bool keepsOpen) { m_keepsOpenWhenSelectionEmpties = keepsOpen; }

    int numberOfPreviewItems() const override;
    std::optional<QString> previewItemAt(int index) const override;
    void windowDidBecomeKey(QObject* object) override;

private:
    // Standardized paths of the items that exist, each once, in order; items on a network mount are kept
    // without a look (see MountTable::isOnRemoteFileSystem).
    static QStringList normalized(const QStringList& paths);
    void present(const QStringList& paths);
    QuickLookSourceWindowDriving* sourceWindow() const;
    void restoreKeyWindow();

    QStringList m_previewURLs;
    bool m_keepsOpenWhenSelectionEmpties = false;
    QPointer<QObject> m_sourceWindowObject;
    QuickLookSourceWindowDriving* m_sourceWindow = nullptr;
    std::shared_ptr<QuickLookPanelDriving> m_panelDriver;
    SourceWindowProvider m_sourceWindowProvider;
};

} // namespace sorvandel
