#pragma once

#include "preferences/ShortcutAction.h"
#include "preferences/ShortcutChoice.h"

#include <QKeySequence>
#include <QList>
#include <QString>

namespace sorvandel {

// The one table of the program's keys, in the form Linux desktops use: ⌘ → Ctrl, ⌥ → Alt, ⇧ → Shift,
// ⌃ → Ctrl+Shift, ⌘⌫ → Ctrl+Backspace, Forward Delete → Delete. The command table and the menus take
// their keys from here; none of them may run another command than the window's key monitor runs for the
// same key.
namespace KeyTable {

// The key of a configurable command for a choice; empty for `disabled`. Rename's keys carry no
// modifier: Return (standard) or F2 (alternate).
QKeySequence configurableKey(ShortcutAction action, ShortcutChoice choice);

// The fixed keys of the menus.
inline const QKeySequence newTab{Qt::CTRL | Qt::Key_T};
inline const QKeySequence closeTab{Qt::CTRL | Qt::Key_W};
inline const QKeySequence reopenClosedTab{Qt::CTRL | Qt::SHIFT | Qt::Key_T};
inline const QKeySequence previousTab{Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft};
inline const QKeySequence nextTab{Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight};
inline const QKeySequence lastTab{Qt::CTRL | Qt::Key_9};
// Ctrl+1 … Ctrl+8 for the first eight tabs of the active pane (n counted from 1).
QKeySequence numberedTab(int n);
inline const QKeySequence searchSubfolders{Qt::CTRL | Qt::SHIFT | Qt::Key_F};
inline const QKeySequence copy{Qt::CTRL | Qt::Key_C};
inline const QKeySequence cut{Qt::CTRL | Qt::Key_X};
inline const QKeySequence paste{Qt::CTRL | Qt::Key_V};
inline const QKeySequence pasteAsMove{Qt::CTRL | Qt::ALT | Qt::Key_V};
inline const QKeySequence open{Qt::CTRL | Qt::Key_O};
inline const QKeySequence duplicate{Qt::CTRL | Qt::Key_D};
inline const QKeySequence moveToTrash{Qt::CTRL | Qt::Key_Backspace};
inline const QKeySequence resetZoom{Qt::CTRL | Qt::SHIFT | Qt::Key_0};
inline const QKeySequence back{Qt::CTRL | Qt::Key_Left};
inline const QKeySequence forward{Qt::CTRL | Qt::Key_Right};
inline const QKeySequence up{Qt::CTRL | Qt::Key_Up};
inline const QKeySequence undo{Qt::CTRL | Qt::Key_Z};
inline const QKeySequence redo{Qt::CTRL | Qt::SHIFT | Qt::Key_Z};
inline const QKeySequence settings{Qt::CTRL | Qt::Key_Comma};
// The pane's keys, which no menu item shows.
inline const QKeySequence selectAll{Qt::CTRL | Qt::Key_A};
inline const QKeySequence switchPane{Qt::Key_Tab};
// Closes the preview window while it is up; the key passes on otherwise.
inline const QKeySequence closeQuickLook{Qt::Key_Escape};
inline const QKeySequence quit{Qt::CTRL | Qt::Key_Q};

} // namespace KeyTable

} // namespace sorvandel
