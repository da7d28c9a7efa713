#pragma once

#include "files/QuickLookPanelDriving.h"
#include "files/QuickLookSourceWindowDriving.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace sorvandel {

class QuickLookPreviewWindow;

// The program's preview panel behind the controller's seam: one QuickLookPreviewWindow, made on first
// presentation as a tool window of the window active then, its owner. The panel ends with its owner:
// the driver lives as long as the shared controller, which the application object itself ends, and a
// widget still there by then is torn down after the windows, the style and the fonts it used are gone.
// Main thread.
class PreviewPanelDriver final : public QuickLookPanelDriving {
public:
    PreviewPanelDriver() = default;
    // Ends a panel that has no owner (none was active when it was made).
    ~PreviewPanelDriver() override;

    bool isVisible() const override;
    bool present(QuickLookPreviewDataSource* dataSource, QuickLookPanelDelegate* delegate) override;
    void close() override;
    bool isPanel(const QObject* object) const override;

    QuickLookPreviewWindow* window() const;

    // Registers this driver and the active top-level window as the shared controller's drivers. Call once
    // at start-up, before the controller is first used.
    static void install();

private:
    QPointer<QuickLookPreviewWindow> m_window;
};

// A top-level widget as the controller's source window; owned by (a child of) that widget.
class WidgetQuickLookSourceWindow final : public QObject, public QuickLookSourceWindowDriving {
    Q_OBJECT

public:
    // The adapter of the window that holds `widget`, made on first use; nullptr for nullptr.
    static WidgetQuickLookSourceWindow* forWindow(QWidget* widget);

    bool isVisible() const override;
    bool isKeyWindow() const override;
    void makeKey() override;

private:
    explicit WidgetQuickLookSourceWindow(QWidget* window);
    QWidget* m_window;
};

} // namespace sorvandel
