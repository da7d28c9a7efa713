#pragma once

namespace sorvandel {

// Pins the default locale to Japanese (Japan). Every executable calls this first thing in main(): with no
// locale pinned, as on CI, the collator ignores numeric mode and MIME kind texts come out in English.
void pinJapaneseLocale();

} // namespace sorvandel
