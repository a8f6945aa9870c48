// The expansion of invitation templates that include one another many times over: trees of templates, each
// including every template of the level below. Written out such a page would hold kinds^levels includes;
// the goal is an expansion whose processor time grows with the templates and the page it makes (at most
// the length of a page), a few milliseconds, not with the includes written out.
#include "InvitationTemplates.h"
#include "PeakMemory.h"
#include "ProcessFigures.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

namespace {

void writeTree(const QString& folder, int levels, int kinds) {
    for (int level = 0; level < levels; ++level) {
        for (int kind = 0; kind < kinds; ++kind) {
            QByteArray text = QStringLiteral("<p>t%1_%2</p>").arg(level).arg(kind).toUtf8();
            for (int next = 0; next < kinds && level + 1 < levels; ++next)
                text += QStringLiteral("||TEMPLATE:t%1_%2.tem||").arg(level + 1).arg(next).toUtf8();
            QFile file(QStringLiteral("%1/t%2_%3.tem").arg(folder).arg(level).arg(kind));
            if (file.open(QIODevice::WriteOnly))
                file.write(text);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("%8s %6s %10s %10s %8s %12s\n", "levels", "kinds", "page", "cpu ms", "errors", "peak MiB");
    for (const auto& [levels, kinds] : {std::pair{4, 3}, {16, 3}, {16, 6}, {16, 12}}) {
        QTemporaryDir dir;
        writeTree(dir.path(), levels, kinds);
        brv::test::ResetPeakMemory();
        const qint64 before = brv::bench::cpuMsOf(getpid());
        brv::InvitationTemplates templates(dir.path());
        const QString page = templates.ExpandTemplateFile(QStringLiteral("t0_0.tem"), {});
        const qint64 used = brv::bench::cpuMsOf(getpid()) - before;
        std::printf("%8d %6d %10lld %10lld %8lld %12.1f\n", levels, kinds, qint64(page.size()), used,
                    qint64(templates.errors().size()), double(brv::test::PeakMemory()) / (1 << 20));
    }
    return 0;
}
