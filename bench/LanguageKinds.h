#pragma once

#include "PageHoldKinds.h"

namespace brv::bench {

// Ordinary pages in other languages and scripts (tests/support/LanguagePages.h): welcomes in 5, 10 and 12
// languages and the Hindi invitation, each with the machine's stock fonts and with its scripts' fonts, each
// shown by eight fresh helpers.
QList<PageKind> LanguageKinds();

} // namespace brv::bench
