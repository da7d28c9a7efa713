#pragma once

#include <QStringList>

#include "platform/DesktopURLHandler.h"

class QAction;
class QObject;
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

// The menu item for the paths, owned by `parent` (by the caller when null), or null when the command
// does not apply. The item keeps the paths for its whole life; triggering it opens them.
QAction* make(const QStringList& paths, QObject* parent = nullptr,
              Environment environment = Environment::standard());

// Starts the opening and returns at once: the forced refresh and the look-up of the page run on the
// environment's pool, the browser is asked on the main thread. Failures end in an alert.
void open(const QStringList& paths, Environment environment = Environment::standard());

} // namespace OneDriveOnlineMenu

} // namespace sorvandel
