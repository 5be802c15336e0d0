// A writer waiting for a journal's lock while the journal is replaced (a purge renames its new
// journal there under the lock) writes into the file the name leads to, never the one left
// behind. The check is the same code on every platform; Wine refuses to rename over a file that
// is open (access denied), so it is tried here.
#include "platform/Files.h"
#include "platform/LockedFile.h"
#include "support/RecordLines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LockedFile, AFileReplacedWhileItsLockIsWaitedForIsTheOneWrittenTo) {
    testing_support::TempFolder folder;
    const std::string journal = folder.File("records.jsonl");
    std::ofstream(journal) << "old\n";
    std::string error;
    auto holder = platform::LockedFile::Open(journal, error);
    ASSERT_TRUE(holder) << error;
    bool appended = false;
    std::string waitError;
    std::thread writer([&] {
        auto file = platform::LockedFile::Open(journal, waitError);
        appended = file && file->Append("line\n", waitError);
    });
    // Time for the writer to open the old file and wait for its lock: were it later, it would
    // find the new one at once, and the check below would hold all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool replaced = platform::ReplaceFileKeepingAccess(journal, "new\n", &error);
    holder.reset();
    writer.join();
    ASSERT_TRUE(replaced) << error;
    EXPECT_TRUE(appended) << waitError;
    EXPECT_EQ(Content(journal), "new\nline\n") << "the line went to the file replaced";
}

} // namespace
