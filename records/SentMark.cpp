#include "SentMark.h"
#include "SpoolFiles.h"

#include "platform/Digest.h"
#include "platform/FileIdentity.h"
#include "platform/Files.h"
#include "platform/LockedFile.h"
#include "platform/ReadableFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <sstream>

namespace records {
namespace {

using json = nlohmann::ordered_json;

constexpr size_t HeadBytes = 4096;

// The key of a line's value: one offset in the sent mark, a list in the held records.
const char* ValueKey(SpoolFile file) {
    return file == SpoolFile::SentMark ? "sent" : "held";
}

// A line's fields as what they should be, a field of another kind (a file edited by hand)
// as none.
uint64_t Number(const json& line, const char* key) {
    const auto it = line.find(key);
    return it != line.end() && it->is_number_unsigned() ? it->get<uint64_t>() : 0;
}

std::string Text(const json& line, const char* key) {
    const auto it = line.find(key);
    return it != line.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool SameJournal(const json& line, const MarkOwner& owner) {
    return !owner.head.empty() && Number(line, "volume") == owner.volume &&
           Number(line, "index") == owner.index && Text(line, "first") == owner.head;
}

bool Owned(const json& line, const MarkOwner& owner) {
    return Text(line, "to") == owner.destination && SameJournal(line, owner);
}

// The file's lines that are marks. A mark of the format before this one (an offset alone, no
// line of JSON) is no one's: it cannot tell the journal it was taken of (a journal renamed
// away before the upgrade leaves it beside a new one, the very case that loses records) nor
// the database. So an upgrade sends the journal once more from its start, every record found
// already there; trusting it could pass over records for good.
// The marks beside the journal are a line a destination: a file far larger is none of them.
constexpr size_t LargestMarkBytes = size_t{16} << 20;

// `stopped` tells a reading a stop ended from a file that holds no mark.
std::vector<json> Lines(const std::string& path, platform::StopFlag stop, bool& stopped) {
    std::vector<json> lines;
    // Read through the reader's opener: a mark that is no file (a FIFO, a device) or larger
    // than any mark is none.
    std::string all;
    bool tooLarge = false;
    const platform::ReadableFile::Status status =
        platform::ReadSmallFile(path, LargestMarkBytes, all, tooLarge, stop).status;
    stopped = status == platform::ReadableFile::Status::Stopped;
    if (status != platform::ReadableFile::Status::Opened) return lines;
    std::istringstream in(all);
    for (std::string text; std::getline(in, text);) {
        json line = json::parse(text, nullptr, false);
        if (line.is_object() && line.contains("to")) lines.push_back(std::move(line));
    }
    return lines;
}

const json* OwnLine(const std::vector<json>& lines, const MarkOwner& owner) {
    for (const json& line : lines)
        if (Owned(line, owner)) return &line;
    return nullptr;
}

// Senders to different databases move their marks in one file: the lock beside it makes each
// one's read and replace whole, so that neither puts back a line the other moved. Where this
// user may not open it (a journal kept by another), the file is replaced without it: the worst
// a race can do then is make a send go again, which the database keeps once.
std::unique_ptr<platform::LockedFile> LockMarks(const std::string& journal) {
    std::string ignored;
    return platform::LockedFile::Open(SpoolPath(journal, SpoolFile::MarkLock), ignored);
}

std::vector<json> Lines(const std::string& path, platform::StopFlag stop) {
    bool stopped = false;
    return Lines(path, stop, stopped);
}

bool Replace(const std::string& journal, SpoolFile file, const MarkOwner& given, const json& value,
             std::string& why, platform::StopFlag stop) {
    const MarkOwner owner = given.head.empty() ? OwnerOf(journal, given.destination, stop) : given;
    const auto lock = LockMarks(journal);
    // A journal rewritten since the owner was taken (a purge, which moves the marks to the new
    // file itself): a line of the old file would be no one's, and would push out the new file's.
    const platform::FileIdentity now = platform::IdentifyFile(journal);
    if (now.kind == platform::FileIdentity::Kind::Regular &&
        (now.volume != owner.volume || now.index != owner.index) && !owner.head.empty())
        return true;
    const std::string path = SpoolPath(journal, file);
    bool stopped = false;
    const std::vector<json> lines = Lines(path, stop, stopped);
    // Written without the lines not read, the file would lose other destinations' marks.
    if (stopped) {
        why = "stopped while " + path + " was read";
        return false;
    }
    std::string text;
    // Lines of another journal file are of no use beside this one: they go.
    for (const json& line : lines)
        if (SameJournal(line, owner) && Text(line, "to") != owner.destination)
            text += line.dump() + "\n";
    if (!value.is_null()) {
        json line = {{"to", owner.destination},
                     {"volume", owner.volume},
                     {"index", owner.index},
                     {"first", owner.head}};
        line[ValueKey(file)] = value;
        text += line.dump() + "\n";
    }
    return platform::ReplaceFileAtomically(path, text, &why);
}

} // namespace

MarkOwner OwnerOf(const std::string& journal, const std::string& destination,
                  platform::StopFlag stop) {
    MarkOwner owner;
    owner.destination = destination;
    const platform::FileIdentity identity = platform::IdentifyFile(journal);
    if (identity.kind != platform::FileIdentity::Kind::Regular) return owner;
    owner.volume = identity.volume;
    owner.index = identity.index;
    std::unique_ptr<platform::ReadableFile> in;
    platform::ReadableFile::Open(journal, in, stop);
    std::string head(HeadBytes, '\0');
    size_t got = 0;
    std::string ignored;
    if (!in || !in->ReadAt(0, head.data(), head.size(), got, ignored)) return owner;
    head.resize(got);
    const size_t end = head.find('\n');
    if (end != std::string::npos)
        head.resize(end + 1);
    else if (head.size() < HeadBytes)
        return owner; // the first line is still being written
    owner.head = platform::Sha256Hex(head);
    return owner;
}

std::vector<std::string> MarkedDestinations(const std::string& journal, platform::StopFlag stop) {
    const MarkOwner file = OwnerOf(journal, "", stop);
    std::vector<std::string> destinations;
    for (SpoolFile kind : {SpoolFile::SentMark, SpoolFile::Held})
        for (const json& line : Lines(SpoolPath(journal, kind), stop)) {
            const std::string to = Text(line, "to");
            if (SameJournal(line, file) &&
                std::find(destinations.begin(), destinations.end(), to) == destinations.end())
                destinations.push_back(to);
        }
    return destinations;
}

long long SentOffset(const std::string& journal, const MarkOwner& owner, platform::StopFlag stop) {
    const std::vector<json> lines = Lines(SpoolPath(journal, SpoolFile::SentMark), stop);
    const json* line = OwnLine(lines, owner);
    return line ? static_cast<long long>(Number(*line, "sent")) : 0;
}

std::vector<long long> HeldOffsets(const std::string& journal, const MarkOwner& owner,
                                   platform::StopFlag stop) {
    const std::vector<json> lines = Lines(SpoolPath(journal, SpoolFile::Held), stop);
    std::vector<long long> offsets;
    const json* line = OwnLine(lines, owner);
    const auto held = line ? line->find("held") : json::const_iterator();
    if (!line || held == line->end() || !held->is_array()) return offsets;
    for (const json& place : *held)
        if (place.is_number_unsigned() &&
            std::find(offsets.begin(), offsets.end(), place.get<long long>()) == offsets.end())
            offsets.push_back(place.get<long long>());
    return offsets;
}

bool KeepSentOffset(const std::string& journal, const MarkOwner& owner, long long offset,
                    std::string& why, platform::StopFlag stop) {
    return Replace(journal, SpoolFile::SentMark, owner, offset, why, stop);
}

bool KeepHeldOffsets(const std::string& journal, const MarkOwner& owner,
                     const std::vector<long long>& offsets, std::string& why,
                     platform::StopFlag stop) {
    return Replace(journal, SpoolFile::Held, owner, offsets.empty() ? json() : json(offsets), why,
                   stop);
}

} // namespace records
