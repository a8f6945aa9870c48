#include "cResponse.h"

#include <cstddef>
#include <cstdint>

// Any answer text must leave a reply that keeps its invariants, and reading it into a used reply must give
// the same reply as reading it into a new one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    brv::cResponse fresh;
    fresh.Load(text);
    for (const brv::cReponseElement& e : fresh.Elements) {
        if (e.IsError)
            __builtin_trap();
    }
    for (const brv::cReponseElement& e : fresh.Errors) {
        if (!e.IsError)
            __builtin_trap();
    }
    if (fresh.xml != text)
        __builtin_trap();

    brv::cResponse reused;
    reused.Load(QStringLiteral("<root><v name=\"a\">1</v><ERROR name=\"e\">x</ERROR></root>"));
    reused.Load(text);
    if (reused.Elements != fresh.Elements || reused.Errors != fresh.Errors)
        __builtin_trap();
    return 0;
}
