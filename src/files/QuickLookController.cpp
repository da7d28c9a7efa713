/*
 * Keeps one preview panel in step with the selection. A toggle or a selection change starts a
 * look: the paths are checked on their volumes' pools, the answers come back through takeAnswer(),
 * and the stored action then opens, closes or refills the panel. m_lookGeneration ties answers to
 * the look that asked for them, and m_waiting tells new requests which action is still pending.
 * The panel reads its items back from m_previewURLs, so that list is set before the panel is
 * shown.
 */
#include "QuickLookController.h"

#include "platform/MainThread.h"
#include "platform/MountTable.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <sys/stat.h>
#include <utility>

namespace sorvandel {

namespace {

// Stands in until the user interface registers the preview window: there is no panel to show.
class AbsentPanelDriver final : public QuickLookPanelDriving {
public:
    bool isVisible() const override { return false; }
    // Returning false makes QuickLookController::present() clear its items, so none are kept for a
    // panel that did not come up.
    bool present(QuickLookPreviewDataSource*, QuickLookPanelDelegate*) override { return false; }
    void close() override {}
    bool isPanel(const QObject*) const override { return false; }
};

struct SharedDrivers {
    std::function<std::shared_ptr<QuickLookPanelDriving>()> makePanelDriver;
    QuickLookController::SourceWindowProvider sourceWindowProvider;
};

SharedDrivers& sharedDrivers() {
    static SharedDrivers drivers;
    return drivers;
}

// An item on a network mount (or behind a local link into one) is taken as there without a look: a
// server that stopped answering would hold the thread that looks, which may be a local volume's (behind a
// link). Its preview, loaded on its own mount's pool, meets what is there.
bool exists(const QString& path) {
    if (MountTable::isOnRemoteFileSystem(path))
        return true;
    struct stat info {};
    return ::stat(PathCodec::encode(path).constData(), &info) == 0;
}

} // namespace

QuickLookController::QuickLookController(std::shared_ptr<QuickLookPanelDriving> panelDriver,
                                         SourceWindowProvider sourceWindowProvider, QObject* parent)
    : QObject(parent)
    , m_panelDriver(std::move(panelDriver))
    , m_sourceWindowProvider(std::move(sourceWindowProvider)) {
    assertMainThread();
}

QuickLookController* QuickLookController::shared() {
    assertMainThread();
    // The registered drivers are read once, in this initializer, so setSharedDrivers() must come
    // before the first call; a later registration does not reach the controller.
    static QuickLookController* controller = [] {
        const SharedDrivers& drivers = sharedDrivers();
        auto panel = drivers.makePanelDriver ? drivers.makePanelDriver() : nullptr;
        if (!panel)
            panel = std::make_shared<AbsentPanelDriver>();
        auto provider =
            drivers.sourceWindowProvider
                ? drivers.sourceWindowProvider
                : SourceWindowProvider([] { return static_cast<QuickLookSourceWindowDriving*>(nullptr); });
        return new QuickLookController(std::move(panel), std::move(provider), QCoreApplication::instance());
    }();
    return controller;
}

void QuickLookController::setSharedDrivers(
    std::function<std::shared_ptr<QuickLookPanelDriving>()> makePanelDriver,
    SourceWindowProvider sourceWindowProvider) {
    sharedDrivers() = {std::move(makePanelDriver), std::move(sourceWindowProvider)};
}

QStringList QuickLookController::standardizedOnce(const QStringList& paths) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& path : paths) {
        // Relative paths are dropped; if no absolute path is left, lookThen() applies an empty
        // list.
        if (!path.startsWith(u'/'))
            continue;
        const QString standardized = PathCodec::standardize(path);
        if (seen.contains(standardized))
            continue;
        seen.insert(standardized);
        out.append(standardized);
    }
    return out;
}

QStringList QuickLookController::existing(const QStringList& paths) {
    QStringList out;
    for (const QString& path : paths) {
        if (exists(path))
            out.append(path);
    }
    return out;
}

void QuickLookController::lookThen(const QStringList& paths, Apply apply) {
    // Raised even when nothing is left to look at, so that answers still on their way from an
    // older look are dropped.
    const int generation = ++m_lookGeneration;
    const QStringList candidates = standardizedOnce(paths);
    if (candidates.isEmpty()) {
        // Cleared before the action runs, so isLooking() is already false for whatever the action
        // calls.
        m_waiting = nullptr;
        (this->*apply)({});
        return;
    }
    m_waiting = apply;
    const QList<ThreadPools::PoolGroup> groups =
        ThreadPools::groupedByPool(ThreadPools::userInitiated(), candidates);
    // The whole record is replaced before any job starts. Every item begins without an answer, and
    // the count is of volumes, not items.
    m_look = {candidates, QList<std::optional<bool>>(candidates.size()), groups.size(), apply};
    QPointer<QuickLookController> self(this);
    for (const ThreadPools::PoolGroup& group : groups) {
        QStringList own;
        for (const qsizetype index : group.indexes)
            own.append(candidates[index]);
        group.pool->start([own, indexes = group.indexes, guard = OwnerGuard(this), self, generation] {
            const QStringList found = existing(own);
            QList<bool> exist;
            for (const QString& path : own)
                exist.append(found.contains(path));
            guard.post([self, generation, indexes, exist] {
                // Checked at delivery, because the controller may be gone by then, or a newer look
                // or orderOut() may have raised the generation since the job started.
                if (self && self->m_lookGeneration == generation)
                    self->takeAnswer(indexes, exist);
            });
        });
    }
}

void QuickLookController::takeAnswer(const QList<qsizetype>& indexes, const QList<bool>& exist) {
    // The indexes lead back into the full candidate list. With candidates a, b and c and one
    // volume holding a and c, its indexes are 0 and 2, so exist[1] lands at position 2.
    for (qsizetype i = 0; i < indexes.size(); ++i)
        m_look.exists[indexes[i]] = exist[i];
    --m_look.unanswered;
    QStringList items;
    // Rebuilt from all candidates for each answer, so the items stay in selection order whichever
    // volume answers first; those without an answer count as absent for now.
    for (qsizetype i = 0; i < m_look.candidates.size(); ++i) {
        if (m_look.exists[i].value_or(false))
            items.append(m_look.candidates[i]);
    }
    if (m_look.apply) {
        // Applied once some item is known to exist, or once none can be.
        if (items.isEmpty() && m_look.unanswered > 0)
            return;
        // Taking the action out marks the look as applied: later answers go to the refresh below
        // and cannot run a toggle a second time.
        const Apply apply = std::exchange(m_look.apply, nullptr);
        m_waiting = nullptr;
        (this->*apply)(items);
        return;
    }
    // A later volume's items join the panel that the look put up; a panel it closed or left down stays so.
    if (m_panelDriver->isVisible() && items != m_previewURLs)
        present(items);
}

QuickLookSourceWindowDriving* QuickLookController::sourceWindow() const {
    // The QPointer becomes null when the window is destroyed but the raw pointer does not, so the
    // raw one is read only behind this test.
    return m_sourceWindowObject ? m_sourceWindow : nullptr;
}

void QuickLookController::restoreKeyWindow() {
    QuickLookSourceWindowDriving* window = sourceWindow();
    if (window && window->isVisible() && !window->isKeyWindow())
        window->makeKey();
}

void QuickLookController::present(const QStringList& paths) {
    // Set before the panel is asked to show, since the panel gets its items from this controller.
    m_previewURLs = paths;
    if (m_panelDriver->present(this, this))
        restoreKeyWindow();
    else
        m_previewURLs.clear();
}

void QuickLookController::orderOut() {
    // Outdates any look in progress, which also stops later volumes from refilling the panel.
    ++m_lookGeneration;
    m_waiting = nullptr;
    if (m_panelDriver && m_panelDriver->isVisible())
        m_panelDriver->close();
}

void QuickLookController::toggle(const QStringList& paths) {
    // The shortcut needs a panel state that no pending toggle is about to change. A pending
    // selection update does not block it, as orderOut() drops that look.
    if (m_waiting != &QuickLookController::toggleFor && m_waiting != &QuickLookController::toggleTwice &&
        m_panelDriver->isVisible() && showsAnyOf(standardizedOnce(paths))) {
        orderOut();
        return;
    }
    // A toggle asked while another still waits for its look undoes it; a third toggles again.
    lookThen(paths, m_waiting == &QuickLookController::toggleFor ? &QuickLookController::toggleTwice
                                                                 : &QuickLookController::toggleFor);
}

bool QuickLookController::showsAnyOf(const QStringList& items) const {
    return std::any_of(items.cbegin(), items.cend(),
                       [this](const QString& item) { return m_previewURLs.contains(item); });
}

void QuickLookController::toggleTwice(const QStringList& items) {
    if (items.isEmpty() || !m_panelDriver->isVisible())
        return;
    // toggleFor() reads the visibility again; with the panel closed it opens it on the items and
    // asks anew for the source window.
    m_panelDriver->close();
    toggleFor(items);
}

void QuickLookController::toggleFor(const QStringList& items) {
    if (items.isEmpty())
        return;
    if (m_panelDriver->isVisible()) {
        m_panelDriver->close();
        return;
    }
    // The source window is asked for only on opening, so the panel keeps belonging to that window
    // while the selection changes.
    QuickLookSourceWindowDriving* window = m_sourceWindowProvider ? m_sourceWindowProvider() : nullptr;
    QObject* object = dynamic_cast<QObject*>(window);
    Q_ASSERT(!window || object); // a window that is no QObject could not be held weakly
    m_sourceWindowObject = object;
    m_sourceWindow = object ? window : nullptr;
    present(items);
}

void QuickLookController::updateIfVisible(const QStringList& paths) {
    // The pending action is kept and only its paths change. The new look outdates the old one, so
    // the toggle runs once, on the latest selection.
    if (m_waiting == &QuickLookController::toggleFor || m_waiting == &QuickLookController::toggleTwice) {
        lookThen(paths, m_waiting);
        return;
    }
    if (!m_panelDriver->isVisible())
        return;
    lookThen(paths, &QuickLookController::followSelection);
}

void QuickLookController::followSelection(const QStringList& items) {
    // The panel may have been closed while the look was under way, and a selection change must not
    // open it.
    if (!m_panelDriver->isVisible())
        return;
    if (!items.isEmpty()) {
        present(items);
        return;
    }
    // Leaves both the panel and its previous items as they are.
    if (m_keepsOpenWhenSelectionEmpties)
        return;
    m_panelDriver->close();
    m_previewURLs.clear();
}

bool QuickLookController::isVisible(const QuickLookSourceWindowDriving* window) const {
    if (!m_panelDriver->isVisible())
        return false;
    const QuickLookSourceWindowDriving* remembered = sourceWindow();
    // With no remembered window, or one destroyed since, only nullptr matches.
    if (!remembered)
        return window == nullptr;
    return window == remembered;
}

int QuickLookController::numberOfPreviewItems() const {
    assertMainThread();
    return int(m_previewURLs.size());
}

std::optional<QString> QuickLookController::previewItemAt(int index) const {
    assertMainThread();
    // Negative and too large indexes give no item: with three items, 0 to 2 are valid.
    if (index < 0 || index >= m_previewURLs.size())
        return std::nullopt;
    return m_previewURLs[index];
}

void QuickLookController::windowDidBecomeKey(QObject* object) {
    assertMainThread();
    // Reacts only when the panel itself took the focus while it is up; other windows keep the
    // focus they get.
    if (!object || !m_panelDriver->isPanel(object) || !m_panelDriver->isVisible())
        return;
    restoreKeyWindow();
}

} // namespace sorvandel
