// The entry point on Linux. The window program takes no arguments; it answers the two every
// program on this platform answers, --help and --version, without needing a display.
#include "StartTimes.h"

#include <cstdio>
#include <cstring>

int RunKamploIcTest();

int main(int argc, char** argv) {
    MarkMainEntered();
    if (argc > 1 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
        std::printf("kamplo-ic-test %s\n", KAMPLO_VERSION);
        return 0;
    }
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: kamplo-ic-test [--help | --version]\n"
                    "The KAMPLO-IC Test window: pick the COM port of an IC card reader, link it,\n"
                    "read the card's ID, read and write its blocks; every step shows in the\n"
                    "status log and ends with a high (success) or low (failure) tone.\n"
                    "\n"
                    "On Linux, COM port N is the link ~/.config/kamplo-ic-test/ports/comN when\n"
                    "there is one (see kamplo-ic(1): map), else /dev/ttyS<N-1>. The port of the\n"
                    "last successful link is remembered in ~/.config/kamplo-ic-test/registry.reg.\n"
                    "The command-line tool kamplo-ic(1) runs the same operations from scripts;\n"
                    "kamplo-ic-sim(1) is a simulated reader to try them on.\n");
        return 0;
    }
    // Anything else is ignored, as the program has always done with its command line.
    return RunKamploIcTest();
}
