/*
 * Turns a request from a window's control into a call on its workspace. Table commands take the
 * stored window target, lay the context's surface, argument and tab over a copy of it, and go
 * through the command table; renames, drops, view modes and application lookups call the
 * workspace's own services directly. Where a context names a pane, that pane is activated before
 * anything reads the selection. The workspace may be null, and each direct call checks for that
 * first.
 */
#include "browser/BrowserCommandDispatcher.h"

#include "browser/BrowserWorkspaceModel.h"
#include "preferences/DirectoryViewPreferencesStore.h"

#include <QCoroTask>

namespace sorvandel {

namespace {

// The target of one run: the window's, on the context's surface with its argument.
BrowserCommandTarget targetFor(const BrowserCommandTarget& window, const CommandContext& context) {
    // A copy, so that one run's argument never stays in the stored target for the next. The
    // variant holds one alternative at a time, so at most one of the argument checks below
    // matches: a context with SortOrder::descending sets sortsAscending to false and leaves the
    // other fields as the window gave them.
    BrowserCommandTarget target = window.withSurface(context.surface);
    if (const auto* application = std::get_if<OpenWithApplication>(&context.argument))
        target.application = *application;
    if (const auto* colour = std::get_if<FinderTagColor>(&context.argument))
        target.labelColor = *colour;
    if (const auto* colour = std::get_if<OneDriveFolderColor>(&context.argument))
        target.oneDriveColor = *colour;
    if (const auto* mode = std::get_if<BrowserViewMode>(&context.argument))
        target.viewMode = *mode;
    if (const auto* option = std::get_if<FileSortOption>(&context.argument))
        target.sortOption = *option;
    if (const auto* order = std::get_if<SortOrder>(&context.argument))
        target.sortsAscending = *order == SortOrder::ascending;
    if (const auto* workspace = std::get_if<QUuid>(&context.argument))
        target.savedWorkspace = *workspace;
    // The tab is a field of its own beside the argument, so a context can carry both.
    if (context.tab)
        target.tab = *context.tab;
    if (const auto* position = std::get_if<TabPosition>(&context.argument))
        target.tabIndex = position->index;
    return target;
}

} // namespace

BrowserCommandDispatcher::BrowserCommandDispatcher(BrowserCommandTarget target)
    : m_target(std::move(target)) {}

BrowserCommandDispatcher::~BrowserCommandDispatcher() = default;

bool BrowserCommandDispatcher::isEnabled(BrowserCommand command, const CommandContext& context) const {
    // A state brought by the context is enough for an answer without a workspace.
    if (!context.state && !m_target.workspace)
        return false;
    BrowserCommandState read = context.state ? *context.state : state();
    // The tab's values are laid over whichever state was chosen above, a brought one included.
    if (context.tab && m_target.workspace)
        read = read.forTab(*m_target.workspace, *context.tab);
    return BrowserCommandTable::isEnabled(command, read, context.surface);
}

BrowserCommandState BrowserCommandDispatcher::state() const {
    return m_target.workspace ? BrowserCommandState::of(*m_target.workspace) : BrowserCommandState{};
}

// The workspace's own calls of the window's controls are all below.

void BrowserCommandDispatcher::run(BrowserCommand command, const CommandContext& context) {
    if (context.pane)
        activatePane(*context.pane);
    BrowserCommandTable::run(command, targetFor(m_target, context));
}

void BrowserCommandDispatcher::activatePane(const BrowserPaneID& pane) {
    if (m_target.workspace)
        m_target.workspace->browserTabs().activatePane(pane);
}

void BrowserCommandDispatcher::renameSelection(const CommandContext& context, const QString& name) {
    if (!m_target.workspace)
        return;
    if (context.pane)
        activatePane(*context.pane);
    // A QCoro task starts at the call and goes on after its handle is dropped, so this returns
    // without waiting for the outcome.
    QCoro::Task<> task = m_target.workspace->itemCommands().renameSelection(name);
}

void BrowserCommandDispatcher::dropItems(const CommandContext& context, const QList<QString>& paths,
                                         const QString& destination, FileTransferOperation operation) {
    if (!m_target.workspace)
        return;
    if (context.pane)
        activatePane(*context.pane);
    QCoro::Task<> task = m_target.workspace->transfers().dropItems(paths, destination, operation);
}

void BrowserCommandDispatcher::rememberViewMode(BrowserViewMode mode, const QString& folder) {
    if (m_target.workspace)
        m_target.workspace->directoryViewPreferences().setViewMode(mode, folder);
}

void BrowserCommandDispatcher::openWithApplications(const CommandContext& context, QObject* receiver,
                                                    std::function<void(QList<OpenWithApplication>)> done) {
    // Here `done` is never called, so a caller must not depend on an answer.
    if (!m_target.workspace)
        return;
    if (context.pane)
        activatePane(*context.pane);
    // The fallback selection is read after the activation above, so it is that of the context's
    // pane.
    m_target.workspace->openWithService().applicationsInBackground(
        context.items.isEmpty() ? m_target.workspace->selectedURLList() : context.items, receiver,
        std::move(done));
}

bool BrowserCommandDispatcher::canPaste() const {
    return m_target.workspace && m_target.workspace->transfers().resolvedTransferPayload().has_value();
}

QList<FileItem> BrowserCommandDispatcher::selectedItems() const {
    return m_target.workspace ? m_target.workspace->selectedItems() : QList<FileItem>{};
}

} // namespace sorvandel
