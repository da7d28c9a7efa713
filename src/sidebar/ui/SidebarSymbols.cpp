#include "sidebar/ui/SidebarSymbols.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace sorvandel::SidebarSymbols {

using namespace Qt::StringLiterals;

namespace {

struct Symbol {
    QString themeName;
    QStyle::StandardPixmap fallback;
};

const QHash<QString, Symbol>& table() {
    static const QHash<QString, Symbol> symbols{
        {u"house"_s, {u"user-home"_s, QStyle::SP_DirHomeIcon}},
        {u"doc.text"_s, {u"folder-documents"_s, QStyle::SP_FileIcon}},
        {u"desktopcomputer"_s, {u"user-desktop"_s, QStyle::SP_DesktopIcon}},
        {u"trash"_s, {u"user-trash"_s, QStyle::SP_TrashIcon}},
        {u"internaldrive"_s, {u"drive-harddisk"_s, QStyle::SP_DriveHDIcon}},
        {u"arrow.down.circle"_s, {u"folder-download"_s, QStyle::SP_ArrowDown}},
        {u"square.grid.2x2"_s, {u"applications-other"_s, QStyle::SP_FileDialogListView}},
        {u"icloud"_s, {u"folder-cloud"_s, QStyle::SP_DriveNetIcon}},
        {u"cloud"_s, {u"folder-cloud"_s, QStyle::SP_DriveNetIcon}},
        {u"doc.richtext"_s, {u"x-office-document"_s, QStyle::SP_FileIcon}},
        {u"tablecells"_s, {u"x-office-spreadsheet"_s, QStyle::SP_FileIcon}},
        {u"rectangle.on.rectangle"_s, {u"x-office-presentation"_s, QStyle::SP_FileIcon}},
        {u"doc.viewfinder"_s, {u"image-x-generic"_s, QStyle::SP_FileIcon}},
        {u"folder"_s, {u"folder"_s, QStyle::SP_DirIcon}},
        {u"externaldrive"_s, {u"drive-removable-media"_s, QStyle::SP_DriveCDIcon}},
        {u"network"_s, {u"folder-remote"_s, QStyle::SP_DriveNetIcon}},
        {u"network.slash"_s, {u"network-offline"_s, QStyle::SP_DriveNetIcon}},
        {u"bookmark"_s, {u"bookmarks"_s, QStyle::SP_FileDialogDetailedView}},
        {u"plus"_s, {u"list-add"_s, QStyle::SP_FileDialogNewFolder}},
    };
    return symbols;
}

// A plain plus sign in the text colour, where the theme has no "list-add".
QIcon plusSign() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QColor colour = QApplication::palette().color(QPalette::WindowText);
    colour.setAlphaF(0.41);
    painter.fillRect(QRect(14, 6, 4, 20), colour);
    painter.fillRect(QRect(6, 14, 20, 4), colour);
    return QIcon(pixmap);
}

} // namespace

namespace {

QIcon lookUp(const QString& symbol) {
    const auto found = table().constFind(symbol);
    if (found == table().cend())
        return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    if (QIcon::hasThemeIcon(found->themeName))
        return QIcon::fromTheme(found->themeName);
    return QApplication::style()->standardIcon(found->fallback);
}

} // namespace

QIcon icon(const QString& symbol) {
    if (symbol == u"plus" && !QIcon::hasThemeIcon(u"list-add"_s))
        return plusSign(); // in the palette's colour of the moment
    // Looked up once per symbol: every row asks for its icon each time it is painted, and each theme
    // lookup searches the theme afresh. A theme icon follows a change of the theme itself. Main thread;
    // kept until the process ends (an icon must not outlive the application object's destruction).
    static auto* found = new QHash<QString, QIcon>;
    if (const auto known = found->constFind(symbol); known != found->cend())
        return *known;
    return *found->insert(symbol, lookUp(symbol));
}

} // namespace sorvandel::SidebarSymbols
