// Vastren entry point. The windows arrive with the user-interface layer; until then
// the program reports what it is.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("Vastren 0.1");
            return 0;
        }
    }
    std::puts("Vastren 0.1: the user interface is not built yet.");
    return 0;
}
