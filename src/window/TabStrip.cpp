#include "window/TabStrip.h"

#include "browser/BrowserCommandDispatcher.h"
#include "browser/BrowserTab.h"
#include "browser/BrowserTabs.h"
#include "preferences/AppDiagnostics.h"
#include "views/SymbolIcons.h"
#include "window/ContentView.h"
#include "window/TabButton.h"
#include "window/TabDragSession.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

constexpr int rowSpacing = 6;
constexpr int rowHorizontalPadding = 6;
constexpr int rowVerticalPadding = 5;

} // namespace

TabStrip::TabStrip(BrowserTabs& tabs, BrowserCommandDispatcher& dispatcher, BrowserPaneID paneID,
                   TabStripEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , m_tabs(&tabs)
    , m_dispatcher(dispatcher)
    , m_paneID(std::move(paneID))
    , m_environment(std::move(environment)) {
    if (!m_environment.dragSession)
        m_environment.dragSession = &TabDragSession::shared();
    setObjectName(u"tabStrip"_s);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Window).darker(106));
    setPalette(colours);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(u"tabStripScrollArea"_s);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // The strip is worked with the mouse and the tab keys; as the first control of the pane it would
    // otherwise take the window's first focus, and the arrows meant for the items would scroll it.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    m_scrollArea->viewport()->setAcceptDrops(true);
    m_scrollArea->viewport()->installEventFilter(this);
    outer->addWidget(m_scrollArea, 0, Qt::AlignTop);

    m_row = new QWidget;
    m_row->setObjectName(u"tabStripRow"_s);
    m_row->setAutoFillBackground(false);
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setSpacing(rowSpacing);
    m_rowLayout->setContentsMargins(rowHorizontalPadding, rowVerticalPadding, rowHorizontalPadding,
                                    rowVerticalPadding);
    m_rowLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_newTabButton = new QToolButton(m_row);
    m_newTabButton->setObjectName(u"newTabButton"_s);
    m_newTabButton->setAutoRaise(true);
    m_newTabButton->setFocusPolicy(Qt::NoFocus);
    m_newTabButton->setToolTip(u"新規タブ"_s);
    m_newTabButton->setAccessibleName(u"新規タブ"_s);
    m_newTabButton->setFixedSize(24, 32);
    m_newTabButton->setIcon(QIcon(QPixmap::fromImage(SymbolIcons::tintedImage(
        u"plus"_s, 14, palette().color(QPalette::WindowText), devicePixelRatioF()))));
    connect(m_newTabButton, &QToolButton::clicked, this,
            [this] { m_dispatcher.run(BrowserCommand::newTab, {.pane = m_paneID}); });
    m_rowLayout->addWidget(m_newTabButton);
    m_scrollArea->setWidget(m_row);
    m_row->installEventFilter(this);

    connect(&tabs, &BrowserTabs::changed, this, &TabStrip::scheduleUpdate);
    connect(&tabs, &BrowserTabs::tabsChanged, this, &TabStrip::observeTabs);
    observeTabs();
    refresh();
}

void TabStrip::observeTabs() {
    delete m_tabObservation.data();
    if (!m_tabs)
        return;
    auto* observation = new QObject(this);
    m_tabObservation = observation;
    for (const BrowserTabs::TabPointer& tab : m_tabs->tabs()) {
        connect(tab.get(), &BrowserTab::isPinnedChanged, observation, [this] { scheduleUpdate(); });
        connect(tab.get(), &BrowserTab::viewModeChanged, observation, [this] { scheduleUpdate(); });
        connect(&tab->browser(), &BrowserModel::currentURLChanged, observation, [this] { scheduleUpdate(); });
    }
}

TabStrip::~TabStrip() {
    leaveOverflowingPanes();
}

void TabStrip::leaveOverflowingPanes() {
    m_metrics.reset();
    if (!m_tabs)
        return;
    // On the next turn: the strip may go while the window rebuilds its panes from a change of the
    // workspace, which must not be changed again from inside that.
    QMetaObject::invokeMethod(
        m_tabs.data(),
        [tabs = m_tabs, pane = m_paneID] {
            if (tabs)
                tabs->setTabStripOverflow(false, pane);
        },
        Qt::QueuedConnection);
}

QString TabStrip::title(const QString& location) {
    return ContentView::windowTitle(location);
}

QList<TabButton*> TabStrip::buttons() const {
    QList<TabButton*> ordered;
    for (int i = 0; i < m_rowLayout->count(); ++i) {
        if (auto* button = qobject_cast<TabButton*>(m_rowLayout->itemAt(i)->widget()))
            ordered.append(button);
    }
    return ordered;
}

TabButton* TabStrip::button(const QUuid& tabID) const {
    return m_buttons.value(tabID);
}

TabStripMetrics TabStrip::metrics() const {
    return {double(m_row->sizeHint().width()), double(m_scrollArea->viewport()->width())};
}

bool TabStrip::reservesScrollbarSpace() const {
    if (!m_tabs)
        return false;
    for (const BrowserPaneID& pane : m_tabs->paneLayout().visiblePanes) {
        if (m_tabs->tabStripOverflowingPanes().contains(pane))
            return true;
    }
    return false;
}

void TabStrip::scheduleUpdate() {
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (m_updateScheduled)
            refresh();
    });
}

void TabStrip::updateNow() {
    refresh();
}

void TabStrip::refresh() {
    m_updateScheduled = false;
    if (!m_tabs)
        return;
    updateButtons();
    updateHeights();
    measure();
    // After a change of this strip's own tabs or of its selection the tab the user is on is brought into
    // view: a new tab at the end, or tabs gone before it, would otherwise leave it past an edge. Animated
    // when another tab was selected. A change elsewhere (the other pane navigating) leaves a row the user
    // scrolled where it is; a change of the row's size scrolls through the row's own resize.
    const QUuid selected = m_tabs->selectedTab(m_paneID)->id();
    QList<QUuid> shownTabs;
    for (const BrowserTabs::TabPointer& tab : m_tabs->tabs(m_paneID))
        shownTabs.append(tab->id());
    if (shownTabs != m_shownTabs || m_shownSelection != selected)
        scrollToSelected(m_shownSelection && *m_shownSelection != selected);
    m_shownTabs = std::move(shownTabs);
    m_shownSelection = selected;
}

void TabStrip::updateButtons() {
    const QList<BrowserTabs::TabPointer> tabs = m_tabs->tabs(m_paneID);
    const QUuid selected = m_tabs->selectedTab(m_paneID)->id();
    const bool twoPanes = m_tabs->paneLayout().visiblePanes.size() == 2;
    const BrowserCommandState state = m_dispatcher.state();
    QHash<QUuid, TabButton*> kept;
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        const BrowserTabs::TabPointer& tab = tabs.at(i);
        const QUuid id = tab->id();
        TabButton* tabButton = m_buttons.take(id);
        if (!tabButton) {
            tabButton = new TabButton(m_row);
            connectButton(tabButton, id);
            tabButton->setDragSession(m_environment.dragSession);
        }
        kept.insert(id, tabButton);
        TabButtonInputs inputs;
        inputs.title = title(tab->browser().currentURL());
        inputs.isSelected = id == selected;
        inputs.isPinned = tab->isPinned();
        // Each tab's menu reads the command table's rows with that tab's own values.
        const auto enabled = [this, &state, id](BrowserCommand command) {
            return m_dispatcher.isEnabled(command, {.state = state, .tab = id});
        };
        inputs.canClose = enabled(BrowserCommand::closeTab);
        inputs.canOpenInNewWindow = enabled(BrowserCommand::openTabInNewWindow);
        inputs.showsMoveToOtherPane = twoPanes;
        inputs.canMoveToOtherPane = enabled(BrowserCommand::moveTabToOtherPane);
        inputs.canReopenClosedTab = enabled(BrowserCommand::reopenClosedTab);
        inputs.showsListColumnCommands = tab->viewMode() == BrowserViewMode::list;
        tabButton->setInputs(inputs);
        if (m_rowLayout->indexOf(tabButton) != int(i)) {
            m_rowLayout->removeWidget(tabButton);
            m_rowLayout->insertWidget(int(i), tabButton);
        }
        tabButton->show();
    }
    for (TabButton* gone : std::as_const(m_buttons)) {
        if (m_environment.dragSession->armed() == gone)
            m_environment.dragSession->disarm();
        m_rowLayout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_buttons = std::move(kept);
    m_row->adjustSize();
}

void TabStrip::connectButton(TabButton* tabButton, const QUuid& id) {
    const BrowserPaneID pane = m_paneID;
    connect(tabButton, &TabButton::selectRequested, this, [this, pane, id] {
        if (m_tabs)
            m_tabs->activatePane(pane, id);
    });
    // The tab's commands run their rows on this tab.
    connect(tabButton, &TabButton::commandRequested, this, [this, pane, id](BrowserCommand command) {
        if (!m_tabs)
            return;
        if (command == BrowserCommand::duplicateTab) {
            // The row duplicates the selected tab: this one, in its pane, made active.
            m_tabs->activatePane(pane);
            m_tabs->selectTab(id, pane);
        }
        m_dispatcher.run(command, {.tab = id});
    });
    connect(tabButton, &TabButton::tabDropped, this, [this, id](const QByteArray& envelope, bool placeAfter) {
        Result<BrowserTabTransferEnvelope> decoded = BrowserTabTransferEnvelope::decode(envelope);
        if (!decoded) {
            qCWarning(AppDiagnostics::browsing()).noquote()
                << u"受け取ったタブを読み込めません error="_s +
                       AppDiagnostics::privateValue(decoded.error().description);
            return;
        }
        receiveTab(*decoded, id, placeAfter);
    });
    connect(tabButton, &TabButton::dragRequested, this, [this, id] { startDrag(id); });
}

void TabStrip::startDrag(const QUuid& tabID) {
    if (!m_tabs)
        return;
    const BrowserTabs::TabPointer tab = m_tabs->tab(tabID);
    const std::optional<BrowserTabTransferState> state = m_tabs->transferState(tabID);
    TabButton* source = button(tabID);
    if (!tab || !state || !source || tab->isPinned())
        return;
    // The strip may be gone when the drag returns; what becomes of the tab the session reports.
    m_environment.dragSession->drag(source, *state, source->inputs().title);
}

void TabStrip::moveTabToNewWindow(BrowserTabs& tabs, const QUuid& tab, QWidget* sourceWindow,
                                  const SorvandelNewWindowLauncher::Starter& starter) {
    const BrowserTabs::TabPointer moving = tabs.tab(tab);
    if (!moving || moving->isPinned())
        return;
    QPointer<BrowserTabs> guard(&tabs);
    QPointer<QWidget> window(sourceWindow);
    SorvandelNewWindowLauncher::open(
        moving->browser().currentURL(),
        [guard, window, tab](bool started) {
            if (started && guard)
                releaseTab(*guard, tab, window);
        },
        starter);
}

void TabStrip::releaseTab(BrowserTabs& tabs, const QUuid& tab, QWidget* sourceWindow) {
    if (!tabs.detachTab(tab) && sourceWindow)
        sourceWindow->close();
}

void TabStrip::receiveTab(const BrowserTabTransferEnvelope& envelope, const QUuid& relativeTo,
                          bool placeAfter) {
    if (!m_tabs)
        return;
    const QList<BrowserTabs::TabPointer> tabs = m_tabs->tabs(m_paneID);
    qsizetype index = -1;
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        if (tabs.at(i)->id() == relativeTo)
            index = i;
    }
    if (index < 0)
        return;
    std::optional<QUuid> before = relativeTo;
    if (placeAfter)
        before = index + 1 < tabs.size() ? std::optional<QUuid>(tabs.at(index + 1)->id()) : std::nullopt;
    receiveTab(envelope, before);
}

bool TabStrip::receiveTab(const BrowserTabTransferEnvelope& envelope, const std::optional<QUuid>& before) {
    if (!m_tabs)
        return false;
    TabDragSession& session = *m_environment.dragSession;
    if (envelope.sourceProcessIdentifier != session.processIdentifier()) {
        // Without acknowledgements the sender would keep the tab as well.
        if (!session.transfersBetweenInstances()) {
            qCInfo(AppDiagnostics::browsing()).noquote()
                << u"セッションバスがないため、ほかのインスタンスのタブを受け取りません"_s;
            return false;
        }
        // Acknowledged once the tab's folder was found here and the tab is in; the sender keeps it until
        // then, and opens it elsewhere itself when no answer came in its wait.
        QPointer<TabDragSession> answering(&session);
        return m_tabs->insertTransferredTab(
            envelope.tab, before, m_paneID,
            [answering, envelope](bool inserted) {
                if (inserted && answering && !answering->acknowledge(envelope))
                    qCWarning(AppDiagnostics::browsing()).noquote()
                        << u"タブの受け取りを知らせられませんでした"_s;
            },
            QDeadlineTimer(TabDragSession::releaseDelay));
    }
    session.markDropHandled(envelope.tab.id, envelope.dragToken);
    // Our own identifier with a token of no drag of ours: not a drag of this process.
    if (!session.isPendingDrag(envelope.tab.id, envelope.dragToken)) {
        qCWarning(AppDiagnostics::browsing()).noquote() << u"ドラッグ中でないタブの記録を無視しました"_s;
        return false;
    }
    if (!m_tabs->tab(envelope.tab.id))
        return false;
    m_tabs->moveTab(envelope.tab.id, before, m_paneID);
    return true;
}

bool TabStrip::receiveTab(const QByteArray& envelope, const std::optional<QUuid>& before) {
    Result<BrowserTabTransferEnvelope> decoded = BrowserTabTransferEnvelope::decode(envelope);
    if (!decoded) {
        qCWarning(AppDiagnostics::browsing()).noquote()
            << u"受け取ったタブを読み込めません error="_s +
                   AppDiagnostics::privateValue(decoded.error().description);
        return false;
    }
    return receiveTab(*decoded, before);
}

void TabStrip::updateHeights() {
    setFixedHeight(reservesScrollbarSpace() ? overflowingStripHeight : stripHeight);
    const bool overflowing = m_tabs && m_tabs->tabStripOverflowingPanes().contains(m_paneID);
    m_scrollArea->setFixedHeight(overflowing ? overflowingStripHeight : stripHeight);
    // The room the overflowing strip keeps below its tabs holds a scroll bar: it says that there are more
    // tabs than show, and reaches them without a wheel.
    m_scrollArea->setHorizontalScrollBarPolicy(overflowing ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TabStrip::measure() {
    if (!isVisible())
        return;
    const TabStripMetrics measured = metrics();
    if (m_metrics == measured)
        return;
    m_metrics = measured;
    const bool overflowing = measured.isOverflowing();
    // Not from inside the layout pass that measured it.
    QTimer::singleShot(0, this, [this, overflowing] {
        if (m_tabs)
            m_tabs->setTabStripOverflow(overflowing, m_paneID);
    });
}

void TabStrip::scrollToSelected(bool animated) {
    QTimer::singleShot(0, this, [this, animated] {
        if (!m_tabs)
            return;
        TabButton* selected = button(m_tabs->selectedTab(m_paneID)->id());
        if (!selected)
            return;
        // The row's places as they are now: a tab added this turn has none until its layout runs.
        m_rowLayout->activate();
        QScrollBar* bar = m_scrollArea->horizontalScrollBar();
        const int left = selected->x();
        // The last tab is shown with "+" beside it, which a new tab would otherwise push out of view.
        const bool last = !buttons().isEmpty() && buttons().last() == selected;
        const int right = last ? m_row->width() : selected->x() + selected->width();
        const int visible = m_scrollArea->viewport()->width();
        const int current = m_scrollAnimation ? m_scrollAnimation->endValue().toInt() : bar->value();
        int target = current;
        if (left < target)
            target = left;
        else if (right > target + visible)
            target = right - visible;
        target = std::clamp(target, bar->minimum(), bar->maximum());
        if (target == current && target == bar->value())
            return;
        delete m_scrollAnimation.data();
        if (!animated) {
            bar->setValue(target);
            return;
        }
        auto* animation = new QPropertyAnimation(bar, "value", bar);
        m_scrollAnimation = animation;
        animation->setDuration(180);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setEndValue(target);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void TabStrip::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateHeights();
    measure();
    scrollToSelected(false);
}

void TabStrip::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    leaveOverflowingPanes();
}

bool TabStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_row) {
        // The row grows or shrinks with the tabs, after the change that scrolled for it was drawn.
        if (event->type() == QEvent::Resize)
            scrollToSelected(false);
        return false;
    }
    if (watched != m_scrollArea->viewport())
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        measure();
        scrollToSelected(false);
        return false;
    case QEvent::Wheel: {
        // A mouse wheel turns vertically: the strip scrolls sideways with it.
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        QScrollBar* bar = m_scrollArea->horizontalScrollBar();
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 2);
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData() && drag->mimeData()->hasFormat(TabDragSession::mimeType))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const bool taken = drop->mimeData() && drop->mimeData()->hasFormat(TabDragSession::mimeType) &&
                           receiveTab(drop->mimeData()->data(TabDragSession::mimeType), std::nullopt);
        if (taken) {
            drop->setDropAction(Qt::MoveAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace sorvandel
