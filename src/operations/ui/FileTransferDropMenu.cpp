/*
 * Offers copy, move or cancel for dropped items and remembers the answer. `show` builds the menu
 * through `menu`, runs it until it closes, and the chosen action's slot has set the answer by
 * then, so the caller reads it right after `show` returns.
 */
#include "operations/ui/FileTransferDropMenu.h"

#include "platform/Location.h"
#include "platform/PathCodec.h"

#include <QMenu>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace sorvandel {

FileTransferDropMenu::FileTransferDropMenu(QObject* parent)
    : QObject(parent) {}

FileTransferDropMenu::~FileTransferDropMenu() = default;

QMenu* FileTransferDropMenu::menu(int itemCount, const QString& destination) {
    // Assigning here deletes the menu of an earlier call, so a pointer returned before is no
    // longer valid.
    m_menu = std::make_unique<QMenu>();
    const QString standardized = Location::standardized(destination);
    // A path without a last component would leave the brackets empty, so the whole path is shown
    // instead.
    const QString name =
        PathCodec::fileName(standardized).isEmpty() ? standardized : PathCodec::fileName(standardized);
    QAction* heading = m_menu->addAction(QString::number(itemCount) + u"個の項目を「"_s + name + u"」へ"_s);
    heading->setEnabled(false);
    m_menu->addSeparator();
    QAction* copy = m_menu->addAction(u"ここにコピー"_s, this, &FileTransferDropMenu::chooseCopy);
    copy->setObjectName(u"chooseCopy"_s);
    QAction* move = m_menu->addAction(u"ここに移動"_s, this, &FileTransferDropMenu::chooseMove);
    move->setObjectName(u"chooseMove"_s);
    m_menu->addSeparator();
    QAction* cancel = m_menu->addAction(u"キャンセル"_s, this, &FileTransferDropMenu::chooseCancel);
    cancel->setObjectName(u"chooseCancel"_s);
    return m_menu.get();
}

void FileTransferDropMenu::show(QWidget* view, const QPoint& point, int itemCount,
                                const QString& destination) {
    QMenu* popup = menu(itemCount, destination);
    // Without a view, `point` is taken as a global position already.
    popup->exec(view ? view->mapToGlobal(point) : point);
}

} // namespace sorvandel
