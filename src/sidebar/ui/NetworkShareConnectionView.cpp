/*
 * Builds the connect dialog and passes connection requests to the sidebar model. The typed text is
 * tested with NetworkShareAddress::normalizedURL at each edit, to enable the connect button, and
 * again on the click, before it is handed on. The list of shares is not patched: each
 * networkSharesChanged of the model throws the rows away and builds them anew from
 * networkShares(). Nothing here waits for a connection; its outcome shows when the model's list
 * changes.
 */
#include "NetworkShareConnectionView.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include "cloud/NetworkShareAddress.h"
#include "sidebar/SidebarModel.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

constexpr int kSheetWidth = 500;

// A connected share's server; a share that is not connected shows the same server greyed out.
QPixmap shareIcon(bool connected, const QStyle* style) {
    // The icon theme may have no such icon, which gives a null QIcon; the style's own network
    // drive icon then takes its place.
    QIcon icon = QIcon::fromTheme(u"network-server"_s);
    if (icon.isNull())
        icon = style->standardIcon(QStyle::SP_DriveNetIcon);
    return icon.pixmap(20, 20, connected ? QIcon::Normal : QIcon::Disabled);
}

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

NetworkShareConnectionView::NetworkShareConnectionView(SidebarModel* sidebar, QWidget* parent)
    : QDialog(parent)
    , m_sidebar(sidebar) {
    setWindowTitle(u"サーバへ接続"_s);
    setFixedWidth(kSheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->setContentsMargins(20, 20, 20, 20);
    // The dialog follows the layout's size hint, so it grows and shrinks as rows of shares come
    // and go, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* title = new QLabel(u"サーバへ接続"_s, this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);
    layout->addWidget(secondaryLabel(u"SMB、AFP、NFSの共有アドレスを入力してください。"_s, this));

    m_address = new QLineEdit(this);
    m_address->setObjectName(u"networkShareAddressField"_s);
    m_address->setPlaceholderText(u"smb://server/share"_s);
    // The 40 are the layout's left and right margins: 460 for the field plus 20 on each side make
    // the 500 of the sheet. This holds the width even when there is no share to list.
    m_address->setMinimumWidth(kSheetWidth - 40);
    layout->addWidget(m_address);

    m_recent = new QGroupBox(u"最近使った共有"_s, this);
    m_recentRows = new QVBoxLayout(m_recent);
    m_recentRows->setSpacing(8);
    m_recentRows->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_recent);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(u"キャンセル"_s, this);
    // Buttons in a dialog are auto-default unless told otherwise, and one with the focus would
    // take over Return from the connect button.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    m_confirm = new QPushButton(u"接続"_s, this);
    m_confirm->setObjectName(u"connectNetworkShareConfirmButton"_s);
    m_confirm->setDefault(true); // Return in the field presses it, and only while it is enabled
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &NetworkShareConnectionView::connectTypedAddress);
    connect(m_address, &QLineEdit::textChanged, this, &NetworkShareConnectionView::updateConfirm);
    // The rows are rebuilt while the sheet is open. With `this` as context the connection ends
    // with the sheet, even though the model lives on.
    if (m_sidebar)
        connect(m_sidebar, &SidebarModel::networkSharesChanged, this,
                &NetworkShareConnectionView::rebuildRecentShares);
    // Both signals report later changes only, so the first list and the button's first state are
    // set by hand.
    rebuildRecentShares();
    updateConfirm();
}

void NetworkShareConnectionView::updateConfirm() {
    m_confirm->setEnabled(NetworkShareAddress::normalizedURL(m_address->text()).has_value());
}

void NetworkShareConnectionView::connectTypedAddress() {
    // The same test as in updateConfirm(), so text that fails it neither reaches the model nor
    // closes the sheet.
    if (!NetworkShareAddress::normalizedURL(m_address->text()))
        return;
    if (m_sidebar)
        m_sidebar->connectNetworkShare(m_address->text());
    // Closes the sheet after a connect as well, so `finished` carries Rejected on both ways out
    // and its result does not tell them apart.
    reject();
}

void NetworkShareConnectionView::rebuildRecentShares() {
    while (QLayoutItem* item = m_recentRows->takeAt(0)) {
        // takeAt() hands the item to the caller, and deleting an item leaves its widget alive, so
        // both are disposed of. The widget goes later because this may run inside a click on one
        // of its own buttons, if the model emits its signal during connectNetworkShare().
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QList<NetworkShare> shares = m_sidebar ? m_sidebar->networkShares() : QList<NetworkShare>();
    // The whole group disappears without shares, rather than showing an empty frame.
    m_recent->setVisible(!shares.isEmpty());
    for (const NetworkShare& share : shares) {
        auto* row = new QWidget(m_recent);
        row->setObjectName(u"recentShare:"_s + share.remoteURL);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(row);
        icon->setPixmap(shareIcon(share.isConnected(), style()));
        rowLayout->addWidget(icon, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->addWidget(new QLabel(share.name, row));
        QLabel* address = secondaryLabel(share.remoteURL, row);
        QFont caption = address->font();
        caption.setPixelSize(11);
        address->setFont(caption);
        texts->addWidget(address);
        rowLayout->addLayout(texts);
        rowLayout->addStretch();
        auto* button = new QPushButton(share.isConnected() ? u"接続済み"_s : u"再接続"_s, row);
        button->setAutoDefault(false);
        button->setEnabled(!share.isConnected());
        // The handler outlives this loop and its list, so it keeps its own copy of the address.
        // The model is checked at the click, since it may be gone by then.
        const QString remoteURL = share.remoteURL;
        connect(button, &QPushButton::clicked, this, [this, remoteURL] {
            if (m_sidebar)
                m_sidebar->connectNetworkShare(remoteURL);
        });
        rowLayout->addWidget(button, 0, Qt::AlignVCenter);
        m_recentRows->addWidget(row);
    }
}

NetworkShareConnectButton::NetworkShareConnectButton(QWidget* parent)
    : QPushButton(u"接続"_s, parent) {
    setToolTip(u"この共有に接続します"_s);
    // Keeps Return from pressing this button should its row be placed inside a dialog.
    setAutoDefault(false);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
}

} // namespace sorvandel
