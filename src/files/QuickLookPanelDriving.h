#pragma once

#include <QString>
#include <optional>

class QObject;

namespace sorvandel {

// What the preview panel shows: a list of local paths, read when the panel (re)loads.
class QuickLookPreviewDataSource {
public:
    virtual ~QuickLookPreviewDataSource() = default;
    virtual int numberOfPreviewItems() const = 0;
    // The item at `index`, nullopt when the index is negative or not below the count.
    virtual std::optional<QString> previewItemAt(int index) const = 0;
};

// Told when a window becomes the active one; `object` is that window, nullptr when unknown.
class QuickLookPanelDelegate {
public:
    virtual ~QuickLookPanelDelegate() = default;
    virtual void windowDidBecomeKey(QObject* object) = 0;
};

// The seam to the one shared preview panel. The program's driver shows our own preview window; tests
// use a fake. Main thread.
class QuickLookPanelDriving {
public:
    virtual ~QuickLookPanelDriving() = default;

    // The panel exists and is on screen.
    virtual bool isVisible() const = 0;
    // Shows the panel for the data source and the delegate (both outlive the panel's use of them),
    // reloading it at the first item without taking the keyboard from the active window. False when
    // there is no panel.
    virtual bool present(QuickLookPreviewDataSource* dataSource, QuickLookPanelDelegate* delegate) = 0;
    // Takes the panel off screen if it exists.
    virtual void close() = 0;
    // Whether `object` is the panel itself.
    virtual bool isPanel(const QObject* object) const = 0;
};

} // namespace sorvandel
