/*
 * Refuses an output path that would overwrite a file the run depends on. Keep and KeepJournal fill
 * kept_, and Check and CheckOpened both search it through IsOneOfOurs. Files must be registered
 * before a check, since one not yet in the list is not refused as ours.
 */
#include "OutputGuard.h"
#include "SpoolFiles.h"

#include "platform/Files.h"

namespace records {
namespace {

using Kind = platform::FileIdentity::Kind;

// What a file is that no file of ours may replace; null for one that may be written.
const char* Unwritable(Kind kind, bool deviceTakes) {
    switch (kind) {
    case Kind::Missing:
    case Kind::Regular:
        return nullptr;
    case Kind::Folder:
        return "a folder";
    case Kind::Fifo:
        return "a FIFO";
    case Kind::Device:
        return deviceTakes ? nullptr : "a device";
    case Kind::Other:
        break;
    }
    return "not a regular file";
}

} // namespace

void OutputGuard::Keep(const std::string& path, Role role, const std::string& what) {
    // The identity is taken now, at registration; later checks compare with this snapshot.
    if (!path.empty()) kept_.push_back({path, role, what, platform::IdentifyFile(path)});
}

void OutputGuard::KeepJournal(const std::string& journal, const std::string& what) {
    Keep(journal, Role::Journal, what);
    for (const SpoolFileName& spool : SpoolFiles) {
        const std::string path = SpoolPath(journal, spool.file);
        const std::string beside = "a file kept beside " + what + ", " + spool.what;
        const bool sentMark = spool.file == SpoolFile::SentMark;
        Keep(path, sentMark ? Role::SentMark : Role::TornTail, beside);
        // The same path goes in twice: this entry stands for temporaries of the file, which
        // IsOneOfOurs matches by place instead of by identity.
        if (spool.replacedAtomically)
            Keep(path, Role::SentMarkTemporary,
                 "a file kept beside " + what + ", a temporary of " + spool.what);
    }
}

OutputGuard::Verdict OutputGuard::Check(const std::string& path, Role role, bool deviceTakes,
                                        std::string& writeThrough, std::string& why) const {
    const platform::FileIdentity target = platform::IdentifyFile(path);
    if (const char* kind = Unwritable(target.kind, deviceTakes)) {
        why = path + " is " + kind + ", not a file this program may write";
        return Verdict::NotAFile;
    }
    // writeThrough is set only past this point, so a refused caller finds it unchanged.
    if (IsOneOfOurs(target, path, role, why)) return Verdict::OneOfOurs;
    writeThrough = target.writeThrough;
    return Verdict::Writable;
}

// The kind is not tested here: an opened device or FIFO that matches no kept file comes out
// Writable.
OutputGuard::Verdict OutputGuard::CheckOpened(const platform::FileIdentity& opened,
                                              const std::string& path, Role role,
                                              std::string& why) const {
    return IsOneOfOurs(opened, path, role, why) ? Verdict::OneOfOurs : Verdict::Writable;
}

bool OutputGuard::IsOneOfOurs(const platform::FileIdentity& target, const std::string& path,
                              Role role, std::string& why) const {
    for (const Kept& kept : kept_) {
        // Skips this entry only: a file kept as both Journal and Plan still refuses a Journal
        // writer, through its Plan entry.
        if (kept.role == role) continue;
        const bool same = kept.role == Role::SentMarkTemporary
                              ? !target.place.empty() && platform::IsReplacementTemporary(
                                                             target.place, kept.identity.place)
                              : platform::SameFile(target, kept.identity);
        if (!same) continue;
        // The kept path is added only when spelled differently: "b is the plan (a)".
        why = path + " is " + kept.what + (kept.path == path ? "" : " (" + kept.path + ")");
        return true;
    }
    return false;
}

} // namespace records
