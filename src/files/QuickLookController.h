#pragma once

#include "files/QuickLookPanelDriving.h"
#include "files/QuickLookSourceWindowDriving.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace sorvandel {

// The one process-wide driver of the preview panel: the window's preview action toggles it for the
// selection, the models keep an open panel following the selection, and the item views ask whether it is
// up for their window. Serves as the panel's data source and delegate and keeps the keyboard in the
// browser window that opened the panel. Main thread only.
class QuickLookController final : public QObject,
                                  public QuickLookPreviewDataSource,
                                  public QuickLookPanelDelegate {
    Q_OBJECT

public:
    using SourceWindowProvider = std::function<QuickLookSourceWindowDriving*()>;

    QuickLookController(std::shared_ptr<QuickLookPanelDriving> panelDriver,
                        SourceWindowProvider sourceWindowProvider, QObject* parent = nullptr);

    // The shared controller, made on first use with the drivers registered by setSharedDrivers() (the
    // user interface registers the preview window at start-up); without them no panel can be shown.
    static QuickLookController* shared();
    static void setSharedDrivers(std::function<std::shared_ptr<QuickLookPanelDriving>()> makePanelDriver,
                                 SourceWindowProvider sourceWindowProvider);

    // Shows the panel for the existing items among `paths`, or hides it if it is visible. Does nothing
    // when none of the paths exists. The items are looked at off the main thread (see lookThen): the
    // panel opens or closes once they have answered. A toggle asked while another still waits for its
    // look is not lost: the two do what they would have done answered one after the other. A panel up
    // that shows one of the items (it was there when last looked at) is closed at once, without a look,
    // unless another toggle waits.
    void toggle(const QStringList& paths);
    // Follows a new selection while the panel is visible; an empty selection closes it unless
    // keepsOpenWhenSelectionEmpties is set. While a toggle still waits for its look, the toggle takes
    // this selection in place of its own.
    void updateIfVisible(const QStringList& paths);
    // Takes the panel off screen if it is up (a file is being opened with its application); a toggle still
    // waiting for its look is dropped.
    void orderOut();
    // Whether the panel is up and belongs to `window` (nullptr stands for no window).
    bool isVisible(const QuickLookSourceWindowDriving* window) const;
    // Whether the panel is up, whichever window it belongs to.
    bool isPanelVisible() const { return m_panelDriver->isVisible(); }

    // Whether a toggle or an update still waits for the look at its items.
    bool isLooking() const { return m_waiting != nullptr; }
    const QStringList& previewURLs() const { return m_previewURLs; }
    bool keepsOpenWhenSelectionEmpties() const { return m_keepsOpenWhenSelectionEmpties; }
    void setKeepsOpenWhenSelectionEmpties(bool keepsOpen) { m_keepsOpenWhenSelectionEmpties = keepsOpen; }

    int numberOfPreviewItems() const override;
    std::optional<QString> previewItemAt(int index) const override;
    void windowDidBecomeKey(QObject* object) override;

private:
    // What a toggle or an update does with its items once they are known.
    using Apply = void (QuickLookController::*)(const QStringList& items);

    // Looks for the items of `paths` (standardized, each once, in order) that exist, those of each volume
    // on a thread of that volume's pool (ThreadPools::groupedByPool), never here: a volume that stopped
    // answering holds its own pool's thread and its own items, not the window nor the other items.
    // `apply` runs on the main thread with the existing items known once one of them is known to exist
    // (or with none once every volume has answered); each later volume's answer then puts its existing
    // items, in order, into the panel the look left up. Nothing more is applied once a newer look was
    // asked for or orderOut came; until `apply` runs what the panel shows stays. A selection without an
    // absolute path is applied at once, empty.
    void lookThen(const QStringList& paths, Apply apply);
    // One volume's answer to the current look: whether each item at `indexes` of its candidates exists.
    void takeAnswer(const QList<qsizetype>& indexes, const QList<bool>& exist);
    // The standardized absolute paths of `paths`, each once, in order.
    static QStringList standardizedOnce(const QStringList& paths);
    // Those of `paths` that exist; items on a network mount are kept without a look (see
    // MountTable::isOnRemoteFileSystem). Off the main thread.
    static QStringList existing(const QStringList& paths);
    void toggleFor(const QStringList& items);
    // Whether the panel's items include one of `items` (standardized).
    bool showsAnyOf(const QStringList& items) const;
    // Two toggles at once: a panel up closes and opens again on the items; one not up stays down. None
    // of the items exists: nothing, as for each toggle.
    void toggleTwice(const QStringList& items);
    void followSelection(const QStringList& items);
    void present(const QStringList& paths);
    QuickLookSourceWindowDriving* sourceWindow() const;
    void restoreKeyWindow();

    QStringList m_previewURLs;
    bool m_keepsOpenWhenSelectionEmpties = false;
    int m_lookGeneration = 0; // an answer of an older look is dropped
    // The current look: its candidates, what each volume answered for them so far, how many volumes
    // have not answered, and what it does once applied (none after that).
    struct Look {
        QStringList candidates;
        QList<std::optional<bool>> exists;
        qsizetype unanswered = 0;
        Apply apply = nullptr;
    };
    Look m_look;
    Apply m_waiting = nullptr; // what the latest look will do, while it has not answered
    QPointer<QObject> m_sourceWindowObject;
    QuickLookSourceWindowDriving* m_sourceWindow = nullptr;
    std::shared_ptr<QuickLookPanelDriving> m_panelDriver;
    SourceWindowProvider m_sourceWindowProvider;
};

} // namespace sorvandel
