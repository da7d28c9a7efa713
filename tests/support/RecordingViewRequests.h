#pragma once

#include "browser/BrowserCommandTable.h"
#include "views/FileContextMenuContext.h"
#include "views/FileItemViewRequests.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

namespace sorvandel::testing {

// A pane that notes what an item view asks of it instead of reaching a tab: each request lands in its
// list, and the test's calls list, when it gives one, gets one line per request in order ("select",
// "keepListed", "open", "commit <name>", "cancel", "columns", "sort", "openDirectory", "zoom", "activate
// <folder>", "run <command> <folder>", "openFromColumn <url> <folder>", "editTags"). `answer`, when set, runs
// at the start of every request, before its arguments are read: a test hands the view new inputs there, as
// the real pane does within the call.
class RecordingViewRequests : public FileItemViewRequests {
public:
    explicit RecordingViewRequests(QStringList* calls = nullptr)
        : m_calls(calls) {}

    void select(QSet<QString> selection) override {
        respond();
        if (windowSelection)
            *windowSelection = selection;
        selections.append(selection);
        note(QStringLiteral("select"));
    }
    void keepListedSelection(QSet<QString> selection) override {
        respond();
        if (windowSelection)
            *windowSelection = selection;
        listedSelections.append(selection);
        note(QStringLiteral("keepListed"));
    }
    void open(FileItem item) override {
        respond();
        opened.append(item.url);
        note(QStringLiteral("open"));
    }
    void commitRename(QString name) override {
        respond();
        commits.append(name);
        note(QStringLiteral("commit ") + name);
    }
    void cancelRename() override {
        respond();
        ++cancels;
        note(QStringLiteral("cancel"));
    }
    void changeColumnConfiguration(ListViewColumnConfiguration configuration) override {
        respond();
        configurations.append(configuration);
        note(QStringLiteral("columns"));
    }
    void changeSort(FileSortOption option, bool ascending) override {
        respond();
        sorts.append({option, ascending});
        note(QStringLiteral("sort"));
    }
    void openDirectory(FileItem item) override {
        respond();
        openedDirectories.append(item.url);
        note(QStringLiteral("openDirectory"));
    }
    void changeIconZoomScale(double scale) override {
        respond();
        zooms.append(scale);
        note(QStringLiteral("zoom"));
    }
    void activateColumnSelection(QSet<QString> selection, QString folder) override {
        respond();
        activations.append({selection, folder});
        note(QStringLiteral("activate ") + folder);
    }
    void runOnColumnItems(QSet<QString> items, QString folder, BrowserCommand command,
                          CommandContext context) override {
        respond();
        columnRuns.append({items, folder, command});
        columnRunContexts.append(context);
        note(QStringLiteral("run ") + QString::fromUtf16(BrowserCommandTable::row(command).name) + u' ' +
             folder);
    }
    void openFromColumn(FileItem item, QString folder) override {
        respond();
        columnOpens.append({item.url, folder});
        note(QStringLiteral("openFromColumn ") + item.url + u' ' + folder);
    }
    bool isSheetShown() const override { return sheetShown; }
    void editPreviewTags() override { note(QStringLiteral("editTags")); }

    QList<QSet<QString>> selections;
    // What the view asked the tab to keep of its selection (what it lists).
    QList<QSet<QString>> listedSelections;
    QStringList opened;
    QStringList commits;
    int cancels = 0;
    QList<ListViewColumnConfiguration> configurations;
    QList<std::pair<FileSortOption, bool>> sorts;
    QStringList openedDirectories;
    QList<double> zooms;
    QList<std::pair<QSet<QString>, QString>> activations;
    QList<std::tuple<QSet<QString>, QString, BrowserCommand>> columnRuns;
    QList<CommandContext> columnRunContexts;
    QList<std::pair<QString, QString>> columnOpens;
    bool sheetShown = false;
    std::function<void()> answer;
    // The test's copy of the window's selection, when it keeps one: it takes each selection written, as
    // the window does.
    QSet<QString>* windowSelection = nullptr;

private:
    void respond() {
        if (answer) {
            const std::function<void()> running = answer;
            running();
        }
    }
    void note(QString call) {
        if (m_calls)
            m_calls->append(std::move(call));
    }

    QStringList* m_calls;
};

// Menu look-ups that reach nothing outside the test: no OneDrive metadata, no online item, no
// cloud-content question and empty application icons.
inline FileContextMenuLookups quietMenuLookups() {
    FileContextMenuLookups lookups;
    lookups.makeOnlineItem = [](const QStringList&, QObject*) { return nullptr; };
    lookups.metadataLookup = [](const QString&) { return std::nullopt; };
    lookups.cloudContentQuestion = [](const FileItem&) { return std::optional<bool>(false); };
    lookups.applicationIcon = [](const QString&, SharedFileIconCache::Completion) {
        return FileIconLoad{{QImage(), QSizeF(16, 16)}, nullptr};
    };
    return lookups;
}

} // namespace sorvandel::testing
