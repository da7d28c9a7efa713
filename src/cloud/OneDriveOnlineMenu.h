#pragma once

#include <QStringList>
#include <functional>
#include <optional>

#include "platform/DesktopURLHandler.h"

class QThreadPool;

namespace sorvandel {

class OneDriveFolderColorService;

// The "オンラインで開く" command for items of OneDrive folders synced by the sync client: opens the
// "マイファイル" page of the account that holds the items in the default web browser. Main thread.
namespace OneDriveOnlineMenu {

// What the command uses of the system; tests replace any of it.
struct Environment {
    // Refreshed (forced) and asked for the account's page on `pool`; must outlive the opening.
    OneDriveFolderColorService* service = nullptr;
    DesktopURLHandler::Opener openURL;
    QThreadPool* pool = nullptr;

    // The process-wide metadata service, the desktop's opener and the utility pool.
    static Environment standard();
};

// True when at least one of the paths lies in a OneDrive container (own drive or shared library).
bool applies(const QStringList& paths);

// A menu item as the core describes it, without widgets: the UI layer turns it into an action.
struct Item {
    QString title;
    QString toolTip;
    QString actionId; // the action's objectName
    bool enabled = true;
    // Runs the command; holds copies of the paths and the environment, so it may outlive the caller.
    std::function<void()> trigger;
};

// The menu item for the paths, or none when the command does not apply.
std::optional<Item> item(const QStringList& paths, Environment environment = Environment::standard());

// Starts the opening and returns at once: the forced refresh and the look-up of the page run on the
// environment's pool, the browser is asked on the main thread. Failures end in an alert.
void open(const QStringList& paths, Environment environment = Environment::standard());

} // namespace OneDriveOnlineMenu

} // namespace sorvandel
