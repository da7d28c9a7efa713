#pragma once

#include "files/FileItem.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

namespace sorvandel {

// A widget that previews the selection. The column view shows one after its last column without knowing
// which: the window, which knows the preview pane, hands the view a maker for it. Main thread only.
class SelectionPreview : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The selection (only the count and the first path are used) and the owner's listed item of the
    // single selected path, when it has one.
    virtual void setInputs(const QStringList& urls, const std::optional<FileItem>& item) = 0;
};

// Makes a preview as a child of `parent`; the preview calls `onEditTags` when its tag button is pressed.
using SelectionPreviewMaker =
    std::function<SelectionPreview*(std::function<void()> onEditTags, QWidget* parent)>;

} // namespace sorvandel
