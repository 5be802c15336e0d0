// A program of the shape that 32-bit builds with identical-function merging break: an empty
// member function with stack arguments (thiscall: it pops them) and an empty lambda behind a
// std::function (its invoker is cdecl: the caller pops), in one file. Merged, a call through the
// lambda pops the arguments twice and the caller returns into its stack. Built with the
// release's flags, it must end with 0 and say so.
#include <cstdio>
#include <string>

#include "IcfCanaryCalls.h"

namespace {

class QuietEvents : public CanaryEvents {
public:
    void Gone(const char*, const std::string&) override {}
};

} // namespace

int main() {
    QuietEvents quiet;
    CanaryRunner runner(quiet, [](const char*, const std::string&) {});
    const int calls = runner.Run("Error!");
    std::printf("the canary lived: %d calls\n", calls);
    return calls == 6 ? 0 : 1;
}
