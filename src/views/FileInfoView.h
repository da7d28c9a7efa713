#pragma once

#include "files/FileIconLoad.h"
#include "files/FileInfoSnapshot.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace sorvandel {

// The information panel: a sheet with the selection's icon, title and kind, a grid of values (count,
// kind, size, location, dates; rows without a value are left out), "ファイルマネージャで表示", which reveals
// the items (revealRequested) and leaves the panel open, and "閉じる", the default button, which closes it.
// It only shows: the one thing it asks for is the icon of a single item. objectName "fileInfoView". Main
// thread.
class FileInfoView final : public QDialog {
    Q_OBJECT

public:
    // Answers the icon of a path at once (a placeholder while loading) and may complete later.
    using IconLoader = std::function<FileIconLoad(const QString& path, bool isDirectory, QSizeF size,
                                                  std::function<void(const FileIconImage&)> completion)>;

    explicit FileInfoView(FileInfoSnapshot snapshot, IconLoader iconLoader = standardIconLoader(),
                          QWidget* parent = nullptr);

    const FileInfoSnapshot& snapshot() const { return m_snapshot; }

    // The grid's rows as (label, value), in order.
    QList<std::pair<QString, QString>> rows() const;
    // The long date of the panel's rows (sizes read as in the item views, FileTableValueFormatter).
    static QString dateText(const QDateTime& date);
    static IconLoader standardIconLoader();

Q_SIGNALS:
    // "ファイルマネージャで表示": the snapshot's items, to be revealed; the panel stays open.
    void revealRequested(const QList<QString>& urls);

private:
    QWidget* makeHeader(const IconLoader& iconLoader);
    QWidget* makeGrid();

    FileInfoSnapshot m_snapshot;
    QLabel* m_icon = nullptr;
};

} // namespace sorvandel
