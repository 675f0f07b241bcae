// A program for the process tests: child <exit code|pause> <out file> [args...]
// writes its working folder and arguments to the out file, one per line, then
// exits with the code, or waits for a signal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) return 100;
    if (FILE* f = std::fopen(argv[2], "w")) {
        char cwd[4096];
        std::fprintf(f, "%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
        for (int i = 3; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
        std::fclose(f);
    }
    if (std::strcmp(argv[1], "pause") == 0)
        for (;;) pause();
    return std::atoi(argv[1]);
}
