// The comparison of identities, the same on every system.
#include "FileIdentity.h"

namespace platform {

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    const bool bothThere =
        a.kind != FileIdentity::Kind::Missing && b.kind != FileIdentity::Kind::Missing;
    if (bothThere && a.volume == b.volume && a.index == b.index) return true;
    return !a.place.empty() && a.place == b.place;
}

} // namespace platform
