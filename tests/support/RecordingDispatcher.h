#pragma once

#include "browser/BrowserCommandDispatcher.h"

#include <QStringList>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace sorvandel::testing {

// Every command of the table.
inline std::set<BrowserCommand> everyBrowserCommand() {
    std::set<BrowserCommand> all;
    for (const BrowserCommandRow& row : BrowserCommandTable::rows())
        all.insert(row.command);
    return all;
}

// A window's dispatcher that notes what the views ask of it instead of reaching a workspace: "activate"
// for a pane made active, the row's name for a command run (after "activate" for a control's pane),
// and "rename <name>"; the drops are kept apart. A command is enabled when it is offered and its row
// is over the context's state (else `current`, an empty state unless a test sets it); `answers` stand in for
// what a row does.
class RecordingDispatcher final : public BrowserCommandDispatcher {
public:
    explicit RecordingDispatcher(QStringList& calls, std::set<BrowserCommand> offering = {})
        : BrowserCommandDispatcher({})
        , offered(std::move(offering))
        , m_calls(calls) {}

    bool isEnabled(BrowserCommand command, const CommandContext& context) const override {
        return offered.contains(command) &&
               BrowserCommandTable::isEnabled(command, context.state.value_or(current), context.surface);
    }
    BrowserCommandState state() const override { return current; }
    void run(BrowserCommand command, const CommandContext& context) override {
        if (context.pane)
            activatePane(*context.pane);
        m_calls.append(QString::fromUtf16(BrowserCommandTable::row(command).name));
        contexts.append(context);
        if (const auto answer = answers.find(command); answer != answers.end())
            answer->second();
    }
    void activatePane(const BrowserPaneID&) override { m_calls.append(QStringLiteral("activate")); }
    void renameSelection(const CommandContext& context, const QString& name) override {
        if (context.pane)
            activatePane(*context.pane);
        m_calls.append(QStringLiteral("rename ") + name);
    }
    void dropItems(const CommandContext& context, const QList<QString>& paths, const QString& destination,
                   FileTransferOperation operation) override {
        if (context.pane)
            activatePane(*context.pane);
        drops.append({paths, destination, operation});
    }
    void rememberViewMode(BrowserViewMode mode, const QString& folder) override {
        remembered.append({mode, folder});
    }
    void openWithApplications(const CommandContext& context, QObject* receiver,
                              std::function<void(QList<OpenWithApplication>)> done) override {
        if (context.pane)
            activatePane(*context.pane);
        askedApplicationsFor.append(context.items);
        applicationsReceiver = receiver;
        answerApplications = std::move(done);
    }
    bool canPaste() const override { return pastes; }

    std::set<BrowserCommand> offered;
    // The workspace's state as the dispatcher answers it.
    BrowserCommandState current;
    std::map<BrowserCommand, std::function<void()>> answers;
    bool pastes = false;
    QList<CommandContext> contexts;
    QList<std::pair<BrowserViewMode, QString>> remembered;
    QList<std::tuple<QList<QString>, QString, FileTransferOperation>> drops;
    // The items of each search for applications, and the last search's receiver and answer.
    QList<QStringList> askedApplicationsFor;
    QObject* applicationsReceiver = nullptr;
    std::function<void(QList<OpenWithApplication>)> answerApplications;

private:
    QStringList& m_calls;
};

} // namespace sorvandel::testing
