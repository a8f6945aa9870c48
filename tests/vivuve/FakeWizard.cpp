// Stands in for the wizard program: appends its arguments to the file named by BRV_FAKE_WIZARD_LOG, one per
// line, each start closed by a line "--".
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* log = std::getenv("BRV_FAKE_WIZARD_LOG");
    if (!log)
        return 2;
    std::FILE* file = std::fopen(log, "a");
    if (!file)
        return 3;
    for (int i = 1; i < argc; ++i)
        std::fprintf(file, "%s\n", argv[i]);
    std::fprintf(file, "--\n");
    std::fclose(file);
    return 0;
}
