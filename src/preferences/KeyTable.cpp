/*
 * Works out the keys that depend on an argument: a command's key for the chosen variant, and the
 * key of a numbered tab.
 */
#include "preferences/KeyTable.h"

using namespace Qt::StringLiterals;

namespace sorvandel::KeyTable {

QKeySequence configurableKey(ShortcutAction action, ShortcutChoice choice) {
    if (choice == ShortcutChoice::disabled)
        return {};
    const bool standard = choice == ShortcutChoice::standard;
    // Disabled has already returned, so a choice other than standard gets Ctrl+Alt with the bare
    // key: search is Ctrl+F or Ctrl+Alt+F.
    auto letter = [&](QKeyCombination standardKey, Qt::Key key) {
        return standard ? QKeySequence(standardKey) : QKeySequence(Qt::CTRL | Qt::ALT | key);
    };
    switch (action) {
    case ShortcutAction::search:
        return letter(Qt::CTRL | Qt::Key_F, Qt::Key_F);
    case ShortcutAction::newFolder:
        return letter(Qt::CTRL | Qt::SHIFT | Qt::Key_N, Qt::Key_N);
    case ShortcutAction::rename:
        return standard ? QKeySequence(Qt::Key_Return) : QKeySequence(Qt::Key_F2);
    case ShortcutAction::path:
        return letter(Qt::CTRL | Qt::SHIFT | Qt::Key_G, Qt::Key_G);
    case ShortcutAction::info:
        return letter(Qt::CTRL | Qt::Key_I, Qt::Key_I);
    case ShortcutAction::hiddenFiles:
        return letter(Qt::CTRL | Qt::SHIFT | Qt::Key_Period, Qt::Key_Period);
    }
    return {};
}

QKeySequence numberedTab(int n) {
    // Qt's digit key codes are consecutive, so n = 3 gives Ctrl+3. Above 9 the sum leaves the
    // digits.
    return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + n));
}

} // namespace sorvandel::KeyTable
