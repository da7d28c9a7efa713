#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <functional>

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
    // `onClose` dismisses the sheet (the presenter's flag); without one the sheet closes itself.
    NetworkShareConnectionView(SidebarModel* sidebar, std::function<void()> onClose,
                               QWidget* parent = nullptr);

    QLineEdit* addressField() const { return m_address; }
    QPushButton* confirmButton() const { return m_confirm; }

private:
    void connectTypedAddress();
    void dismiss();
    void rebuildRecentShares();
    void updateConfirm();

    QPointer<SidebarModel> m_sidebar;
    std::function<void()> m_onClose;
    QLineEdit* m_address = nullptr;
    QPushButton* m_confirm = nullptr;
    QGroupBox* m_recent = nullptr;
    QVBoxLayout* m_recentRows = nullptr;
};

// The small "接続" button of an unconnected share's row in the sidebar's network section.
class NetworkShareConnectButton final : public QPushButton {
    Q_OBJECT
public:
    explicit NetworkShareConnectButton(std::function<void()> action, QWidget* parent = nullptr);
};

} // namespace sorvandel
