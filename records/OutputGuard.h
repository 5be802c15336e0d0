// The one check every file this program writes passes before anything is written: it is never
// a file the program keeps or reads in this run or by its settings (a journal, a file kept
// beside one, the plan, the profile, the log), told by the file's identity however its name is
// spelled; never a device, a FIFO or a folder. A link is written through.
#pragma once

#include "platform/FileIdentity.h"

#include <string>
#include <vector>

namespace records {

class OutputGuard {
public:
    // What a file is to this program. A writer may write over a file of its own role (the
    // journal a run keeps is also the one the profile names), never over one of another.
    enum class Role {
        Journal,
        SentMark,
        SentMarkTemporary,
        TornTail,
        Plan,
        Profile,
        Log,
        Page,
        Workbook
    };

    // A file this run keeps or reads, or its settings name; `what` names it in a refusal ("the
    // journal the report reads").
    void Keep(const std::string& path, Role role, const std::string& what);
    // A journal and the files kept beside it (SpoolFiles), the temporaries of those replaced
    // through one among them.
    void KeepJournal(const std::string& journal, const std::string& what);

    enum class Verdict {
        Writable,
        NotAFile, // a device, a FIFO, a folder: "X is a FIFO, not a file this program may write"
        OneOfOurs // a file kept or read: "X is the plan (P)"
    };
    // Whether a writer of `role` may write `path`. `deviceTakes`: the writer only appends, so a
    // device (/dev/stderr) may take what it writes. When it may not, `why` says so; when it may,
    // `writeThrough` is the file to write.
    Verdict Check(const std::string& path, Role role, bool deviceTakes, std::string& writeThrough,
                  std::string& why) const;

    // The same for a file a writer has opened (and changed nothing in yet), by what it is: a
    // name checked before its open may lead elsewhere by then (a journal swapped for a link to
    // the plan between the check and the open).
    Verdict CheckOpened(const platform::FileIdentity& opened, const std::string& path, Role role,
                        std::string& why) const;

private:
    bool IsOneOfOurs(const platform::FileIdentity& target, const std::string& path, Role role,
                     std::string& why) const;
    struct Kept {
        std::string path;
        Role role;
        std::string what;
        platform::FileIdentity identity;
    };
    std::vector<Kept> kept_;
};

} // namespace records
