#pragma once

#include <QStringList>
#include <functional>

namespace sorvandel {

// Hands items to the desktop's file manager over the session bus (org.freedesktop.FileManager1): show
// them selected in their folders, or open their properties windows. Asynchronous: the call returns at
// once and `completion`, when given, runs later on the main thread with whether a file manager took the
// request (false without a session bus, without a file manager, or when it answered with an error), so
// that the caller can fall back to a view of its own. Items are absolute paths; they travel as file
// URIs built from their bytes. Main thread.
namespace FileManagerHandOff {

using Completion = std::function<void(bool accepted)>;

void showItems(const QStringList& paths, Completion completion = {});
void showItemProperties(const QStringList& paths, Completion completion = {});

} // namespace FileManagerHandOff

} // namespace sorvandel
