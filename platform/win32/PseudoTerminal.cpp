// Windows has no pseudo-terminals; a simulated reader serves a COM port instead.
#include "../PseudoTerminal.h"

namespace platform {

bool CreatePseudoTerminal(PseudoTerminal&, std::string& error) {
    error = "pseudo-terminals exist on POSIX systems only; on Windows use --com N";
    return false;
}

} // namespace platform
