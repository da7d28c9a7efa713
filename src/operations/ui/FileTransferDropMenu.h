#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <memory>
#include <optional>

#include "operations/FileTransferOperation.h"

class QMenu;
class QWidget;

namespace sorvandel {

// The small menu shown when a drag with the right mouse button is dropped on a folder: copy here, move
// here, or cancel. Made for one drop, shown once, then read. Main thread only.
class FileTransferDropMenu final : public QObject {
    Q_OBJECT

public:
    explicit FileTransferDropMenu(QObject* parent = nullptr);
    ~FileTransferDropMenu() override;

    // The user's answer: none until an item is chosen, and none again after "キャンセル" or Escape.
    const std::optional<FileTransferOperation>& choice() const { return m_choice; }

    // Builds the menu: a disabled heading "3個の項目を「Documents」へ", "ここにコピー", "ここに移動" and
    // "キャンセル". The menu belongs to this object.
    QMenu* menu(int itemCount, const QString& destination);
    // Pops the menu up at `point` of `view` and returns when it closes.
    void show(QWidget* view, const QPoint& point, int itemCount, const QString& destination);

    void chooseCopy() { m_choice = FileTransferOperation::copy; }
    void chooseMove() { m_choice = FileTransferOperation::move; }
    void chooseCancel() { m_choice.reset(); }

private:
    std::unique_ptr<QMenu> m_menu;
    std::optional<FileTransferOperation> m_choice;
};

} // namespace sorvandel
