#pragma once

class QCoreApplication;

namespace sorvandel {

// Pins the default locale to Japanese (Japan). Every executable calls this first thing in main(): with no
// locale pinned, as on CI, the collator ignores numeric mode and MIME kind texts come out in English.
void pinJapaneseLocale();

// Installs Qt's own Japanese texts (qtbase_ja from Qt's translations folder) on the application, so that
// the texts Qt's widgets make themselves (a text field's context menu, the file dialog) are Japanese like
// the rest of the window. Returns false, with a log line, when the translation is not installed; the
// program then goes on with Qt's English texts. Main thread, after the application object exists.
bool installQtTranslation(QCoreApplication& application);

} // namespace sorvandel
