#pragma once

#include "PageHoldKinds.h"

namespace brv::bench {

// The font sets a kind may be shown with beside the machine's stock fonts, each a font configuration of its
// own that bench/setup.sh makes (test::FontSetFile): "scripts" (a font for each script of the pages), "rich"
// (some 300 families, no font for Devanagari, Sinhala, Khmer, Thai, CJK or emoji), "noto" (every script,
// emoji in colour), "richnoto" (both) and "big" (richnoto without Sinhala).
QStringList FontSets();

// Ordinary pages in other languages and scripts (tests/support/LanguagePages.h): welcomes in 5, 10 and 12
// languages, the Hindi invitation, an invitation with emoji, a page in Sinhala and invitations in fifteen
// scripts, the page of 300 font names over Devanagari letters that must be refused, and the pages of letters
// set apart and pictures in colour and the invitation in fourteen languages and five styles
// (test::LettersSetApart), each with the machine's stock fonts and with each font set, each shown by eight
// fresh helpers.
QList<PageKind> LanguageKinds();

} // namespace brv::bench
