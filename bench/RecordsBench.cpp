// What a record costs: the journal's flushed append and the send to a database, each timed
// one record at a time (median and p99 of N), and the journal's append when 8 records share a
// flush, as readers side by side whose runs end together do.
//   records_bench JOURNAL_FOLDER [CONNECTION] [N]
#include "records/Journal.h"
#include "records/PlantDatabase.h"
#include "records/RecordQuery.h"
#include "records/RunId.h"
#include "records/RunRecord.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

records::RunRecord ARecord(long run) {
    records::RunRecord r;
    // Each run number gives NewRunId a different time. Run passes i for the journal and n + i for
    // the database, so with 1000 records they take 0 to 999 and 1000 to 1999.
    r.runId = records::NewRunId(1797414067123 + static_cast<uint64_t>(run));
    r.run = run;
    r.station = "bench";
    r.version = "bench";
    r.start = r.end = records::IsoUtc(1797414067123);
    r.comPort = 3;
    r.device = "/dev/pts/9";
    r.readerSerial = "KS250001";
    r.readerVersion = "KAMPLO-IC R 1.50";
    r.cardId = "E004015012345678";
    // The sum of the two steps' 210 below; change them together.
    r.elapsedUs = 420;
    for (const char* step : {"card", "read"}) {
        records::StepRecord s;
        s.step = step;
        s.elapsedUs = 210;
        s.cardId = "E004015012345678";
        s.lines = {"Read ID Data = [ E004015012345678 ] ..... OK"};
        r.steps.push_back(s);
    }
    return r;
}

// Sorts its own copy. The median is the upper middle and p99 rounds down: 1000 samples give
// indexes 500 and 990. ms must not be empty.
void Report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s median %7.3f ms   p99 %7.3f ms   (%zu)\n", what, ms[ms.size() / 2],
                ms[ms.size() * 99 / 100], ms.size());
}

} // namespace

namespace {

int Run(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: records_bench FOLDER [CONNECTION] [N]\n");
        return 2;
    }
    const std::string journal = std::string(argv[1]) + "/bench.jsonl";
    const int n = argc > 3 ? std::atoi(argv[3]) : 1000;
    std::vector<double> append, send;
    std::string error, note;
    for (int i = 0; i < n; ++i) {
        const auto record = ARecord(i);
        const auto start = Clock::now();
        if (!records::AppendRecord(journal, record, error, note)) {
            std::fprintf(stderr, "append: %s\n", error.c_str());
            return 1;
        }
        append.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    Report("journal append + flush, a record", append);
    // Readers side by side whose records end together share one flush: 8 at once, the cost a
    // record of each such flush.
    constexpr int Together = 8;
    std::vector<double> shared;
    for (int i = 0; i < n / Together; ++i) {
        std::vector<std::string> lines;
        lines.reserve(Together);
        for (int k = 0; k < Together; ++k)
            lines.push_back(records::RecordText(ARecord(2 * n + i * Together + k)));
        const auto start = Clock::now();
        if (!records::AppendRecordLines(journal, lines, error, note)) {
            std::fprintf(stderr, "append: %s\n", error.c_str());
            return 1;
        }
        shared.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
                         Together);
    }
    Report("journal, 8 a flush, a record", shared);
    if (argc > 2 && argv[2][0]) {
        records::PlantDatabase plant(argv[2], 3);
        for (int i = 0; i < n; ++i) {
            const auto record = ARecord(n + i);
            const auto start = Clock::now();
            if (plant.Send(record, error) != records::PlantDatabase::Sent::Stored) {
                std::fprintf(stderr, "send: %s\n", error.c_str());
                return 1;
            }
            send.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        Report("ODBC send (PostgreSQL), a record", send);
    }
    return 0;
}

} // namespace

// An exception derived from std::exception that escapes Run ends as one line on stderr and status
// 1, the same status as a failed append or send; 2 is kept for wrong usage.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "records_bench: %s\n", e.what());
        return 1;
    }
}
