#include "Forwarder.h"

#include "platform/Files.h"

#include <fstream>
#include <sstream>

namespace records {
namespace {

std::string SentFile(const std::string& journal) {
    return journal + ".sent";
}

// The journal's byte offset up to which every record was taken by the database.
long long SentOffset(const std::string& journal) {
    std::ifstream in(SentFile(journal));
    long long offset = 0;
    if (!(in >> offset) || offset < 0) return 0;
    return offset;
}

// The complete lines from `offset` on, each with the offset just after it.
std::vector<std::pair<std::string, long long>> LinesFrom(const std::string& journal,
                                                         long long offset) {
    std::vector<std::pair<std::string, long long>> lines;
    std::ifstream in(journal, std::ios::binary);
    if (!in) return lines;
    in.seekg(0, std::ios::end);
    const long long size = static_cast<long long>(in.tellg());
    // A journal shorter than what was sent is another one: all of it waits (a second send of
    // what arrived before is harmless).
    if (offset > size) offset = 0;
    in.seekg(offset);
    std::string line;
    long long at = offset;
    while (std::getline(in, line)) {
        if (in.eof()) break; // unfinished: not a record yet
        at += static_cast<long long>(line.size()) + 1;
        lines.emplace_back(line, at);
    }
    return lines;
}

} // namespace

ForwardReport ForwardWaiting(const std::string& journal, PlantDatabase& database) {
    ForwardReport report;
    const auto lines = LinesFrom(journal, SentOffset(journal));
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        RunRecord record;
        std::string why;
        if (ReadRunRecord(lines[i].first, record, why)) {
            const PlantDatabase::Sent sent = database.Send(record, why);
            if (sent == PlantDatabase::Sent::Failed) {
                report.reached = false;
                report.error = why;
                break;
            }
            if (sent == PlantDatabase::Sent::Refused) {
                // Waiting would not help it, and it must not hold up the runs after it.
                ++report.refused;
                report.refusal = record.runId + ": " + why;
            } else {
                ++(sent == PlantDatabase::Sent::Stored ? report.sent : report.alreadyThere);
            }
        }
        // Taken (or no record to take): the journal is sent up to the end of this line.
        if (!platform::ReplaceFileAtomically(SentFile(journal),
                                             std::to_string(lines[i].second) + "\n", &why)) {
            report.reached = false;
            report.error = "cannot keep how far " + journal + " was sent: " + why;
            ++i;
            break;
        }
    }
    report.waiting = static_cast<long>(lines.size() - i);
    return report;
}

} // namespace records
