// The file a locked name leads to once its lock is held, the same on every platform.
#include "LockedFile.h"

namespace platform {

std::unique_ptr<LockedFile> LockedFile::OpenCurrent(const std::string& path, std::string& error,
                                                    StopFlag stop, bool shared) {
    // The name may lead to another file by now: one put in the journal's place (a purge's
    // rewrite, which renames it there under the lock) while this waited for the lock of the one
    // it replaced. Written to, the file left behind would take the line with it: the file the
    // name leads to now is opened instead. A rewrite holds the lock it renames under, so once
    // the lock of the file the name leads to is held, the name stays there.
    constexpr int MostReplaced = 8;
    for (int replaced = 0;; ++replaced) {
        auto file = OpenLocked(path, error, stop, shared);
        if (!file) return nullptr;
        const FileIdentity named = IdentifyFile(path);
        const FileIdentity held = file->Identity();
        if (named.kind != FileIdentity::Kind::Regular ||
            (named.volume == held.volume && named.index == held.index))
            return file;
        if (replaced == MostReplaced) {
            error = path + " was replaced " + std::to_string(MostReplaced) +
                    " times while its lock was waited for";
            return nullptr;
        }
    }
}

} // namespace platform
