/*
 * Reads option defaults from a small text of sections and KEY = VALUE lines. LoadProfile reads the
 * file and turns a failure into a sentence, or a missing file into an empty profile when no name
 * was asked for; ParseProfile then splits the text into entries. Those outside a section come
 * first in the result, those of the named section after them.
 */
#include "Profile.h"

#include "platform/ConfigHome.h"
#include "platform/ReadableFile.h"

#include <sstream>

namespace cli {
namespace {

// A profile is a few lines of options: a file far larger is some other file named by mistake.
constexpr size_t LargestProfileBytes = size_t{64} << 10;

// The carriage return counts as space, so lines ending in CR LF read like the others. A line of
// nothing but space gives an empty string.
std::string Trim(const std::string& s) {
    const char* space = " \t\r";
    const size_t first = s.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

bool IsKeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

} // namespace

std::string ProfileFile() {
    return platform::UserConfigHome() + "/kamplo-ic/config";
}

bool ParseProfile(const std::string& text, const std::string& file, const std::string& name,
                  Profile& profile, std::string& error) {
    profile = Profile{file, name, {}, {}};
    std::vector<ProfileEntry> chosen;
    // A byte-order mark, which some editors put first in a UTF-8 file, is no part of a key.
    const std::string bom = "\xEF\xBB\xBF";
    std::istringstream lines(text.compare(0, bom.size(), bom) == 0 ? text.substr(bom.size())
                                                                   : text);
    std::string raw, section;
    // With no name asked for there is no section to find, so the check at the end passes.
    bool found = name.empty();
    int number = 0;
    const auto fail = [&](const std::string& why) {
        error = file + ":" + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, raw)) {
        ++number;
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            if (line.back() != ']' || line.size() < 3) return fail("a section is [NAME]");
            section = Trim(line.substr(1, line.size() - 2));
            // [default] is the same as standing outside any section, so it can bring later lines
            // back to the shared entries.
            if (section == "default") section.clear();
            if (!section.empty() && section == name) found = true;
            continue;
        }
        // The first '=' splits the line, so a value may hold more of them: a = b=c gives a and
        // b=c.
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            return fail("\"" + line + "\" is not KEY = VALUE (a long option and its value)");
        ProfileEntry entry{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), number};
        if (entry.key.size() > 2 && entry.key.compare(0, 2, "--") == 0) entry.key.erase(0, 2);
        if (entry.key.empty() ||
            entry.key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") !=
                std::string::npos ||
            !IsKeyCharacter(entry.key[0]))
            return fail("\"" + entry.key + "\" is not the name of a long option");
        // A value may be quoted, to keep spaces at its ends.
        if (entry.value.size() >= 2 && entry.value.front() == '"' && entry.value.back() == '"')
            entry.value = entry.value.substr(1, entry.value.size() - 2);
        // Lines of the other sections are checked and kept here too, so a bad line in any section
        // fails the whole file.
        profile.everywhere.push_back(entry);
        if (section.empty())
            profile.entries.push_back(entry);
        else if (section == name)
            chosen.push_back(entry);
    }
    if (!found) {
        number = 0;
        error = file + ": no profile [" + name + "]";
        return false;
    }
    // Appended last, so the named section's entries follow the shared ones even when it stands
    // first in the file.
    profile.entries.insert(profile.entries.end(), chosen.begin(), chosen.end());
    return true;
}

bool LoadProfile(const std::string& file, const std::string& name, Profile& profile,
                 std::string& error, platform::StopFlag stop) {
    std::string text;
    bool tooLarge = false;
    using Status = platform::ReadableFile::Status;
    const platform::ReadableFile::Opening opened =
        platform::ReadSmallFile(file, LargestProfileBytes, text, tooLarge, stop);
    // Tested first, since a reading cut short tells nothing of what the file holds.
    if (opened.status == Status::Stopped) {
        error = "the profile " + file + " was being read; stopped";
        return false;
    }
    // With a name given, a missing file falls through to the error below that names the profile.
    if (opened.status == Status::Missing && name.empty()) {
        profile = Profile{};
        return true;
    }
    if (opened.status == Status::NotAFile) {
        error = platform::NotAFileText(file, opened.kind);
        return false;
    }
    if (tooLarge) {
        error = file + ": a profile larger than 64 KB; is it the profile?";
        return false;
    }
    if (opened.status != Status::Opened) {
        error =
            file + ": can't be read (" + opened.why + "), so there is no profile [" + name + "]";
        return false;
    }
    return ParseProfile(text, file, name, profile, error);
}

} // namespace cli
