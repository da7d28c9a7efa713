#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>

class QGroupBox;
class QLineEdit;
class QVBoxLayout;

namespace sorvandel {

class SidebarModel;

// The connect-to-server sheet: an address field, the shares the sidebar remembers (each connectable
// again), "キャンセル" and "接続". "接続" (also Return in the field) is enabled only while the address is
// one the model accepts; it hands the text as typed to the model and closes the sheet. The recent shares
// follow the model live; "再接続" leaves the sheet open. The sheet shows no error of its own: the sidebar's
// alert shows the model's. Main thread only; the model must outlive the sheet or the sheet stops using it.
class NetworkShareConnectionView final : public QDialog {
    Q_OBJECT
public:
    // The sheet closes itself ("キャンセル", or "接続" once handed on); its owner watches `finished`.
    explicit NetworkShareConnectionView(SidebarModel* sidebar, QWidget* parent = nullptr);

    QLineEdit* addressField() const { return m_address; }
    QPushButton* confirmButton() const { return m_confirm; }

private:
    void connectTypedAddress();
    void rebuildRecentShares();
    void updateConfirm();

    QPointer<SidebarModel> m_sidebar;
    QLineEdit* m_address = nullptr;
    QPushButton* m_confirm = nullptr;
    QGroupBox* m_recent = nullptr;
    QVBoxLayout* m_recentRows = nullptr;
};

// The small "接続" button of an unconnected share's row in the sidebar's network section; its owner
// connects `clicked`.
class NetworkShareConnectButton final : public QPushButton {
    Q_OBJECT
public:
    explicit NetworkShareConnectButton(QWidget* parent = nullptr);
};

} // namespace sorvandel
