/*
 * Builds the key sequences that depend on a choice or a number, and the list that binds window
 * keys to command names. The choice for rename shapes both configurableKey() and
 * monitorBindings(), so its keys must be kept in step in the two.
 */
#include "app/KeyTable.h"

using namespace Qt::StringLiterals;

namespace sorvandel::KeyTable {

QKeySequence configurableKey(ShortcutAction action, ShortcutChoice choice) {
    if (choice == ShortcutChoice::disabled)
        return {};
    const bool standard = choice == ShortcutChoice::standard;
    // The alternate key is Ctrl+Alt with the same main key: search is Ctrl+F as standard and
    // Ctrl+Alt+F as alternate. Rename does not follow this pattern and picks its two keys itself.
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
    // Qt numbers the digit keys consecutively from Key_0, so 3 gives Ctrl+3. `n` must stay within
    // 0 to 9; beyond that the sum is no digit key.
    return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + n));
}

QList<Binding> monitorBindings(ShortcutChoice renameChoice) {
    QList<Binding> bindings{
        {QKeySequence(Qt::Key_Tab), u"switchPane"_s},
        {QKeySequence(Qt::CTRL | Qt::Key_A), u"selectAll"_s},
        {moveToTrash, u"moveToTrash"_s},
        {QKeySequence(Qt::CTRL | Qt::Key_Delete), u"moveToTrash"_s},
        {open, u"open"_s},
        {back, u"goBack"_s},
        {forward, u"goForward"_s},
    };
    if (renameChoice == ShortcutChoice::standard) {
        // Qt reports the main Return key and the keypad's Enter as different keys, so each needs
        // its own binding.
        bindings.append({QKeySequence(Qt::Key_Return), u"rename"_s});
        bindings.append({QKeySequence(Qt::Key_Enter), u"rename"_s});
    } else if (renameChoice == ShortcutChoice::alternate) {
        // With rename moved to F2, Return and Enter are free to open the selection. A disabled
        // choice takes neither branch and adds none of these three keys.
        bindings.append({QKeySequence(Qt::Key_Return), u"open"_s});
        bindings.append({QKeySequence(Qt::Key_Enter), u"open"_s});
        bindings.append({QKeySequence(Qt::Key_F2), u"rename"_s});
    }
    return bindings;
}

} // namespace sorvandel::KeyTable
