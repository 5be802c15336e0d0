// The record of one run of the tool's steps: what ran, where, on which reader and card, how
// each step ended and how long it took. The same object is the tool's --json line of a station
// run and a line of the station's journal, so a script that reads one reads the other.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace records {

struct RunFacts {
    std::string runId;               // NewRunId
    long run = 1;                    // the run's number in a station loop (1 for a single run)
    std::string station;             // --station, or the host's name
    std::string operatorName;        // --operator; empty: not given
    std::string version;             // the program's
    uint64_t startMs = 0, endMs = 0; // Unix time in milliseconds
    int comPort = 0;                 // the COM number the run used; 0: a device by path
    std::string device;              // the device the port led to, or the path given
    std::string readerSerial, readerVersion; // when a link step in this program learnt them
    std::string cardId;                      // when a step read it
    std::string outcome; // "ok", or the failing step's outcome ("no-card", "interrupted", ...)
    int exitStatus = 0;
    long long elapsedUs = 0;
    long cardWaitMs = -1;     // card --wait: how long the card took to come; -1: no wait
    long deviceWaitMs = 0;    // how long the run waited for a device that was not there
    std::string restore;      // test: its last line, what the card holds
    bool cardChanged = false; // test: the card may be left changed
};

// The record; `steps` is the array of the steps' objects, as --json prints them.
nlohmann::ordered_json RunRecord(const RunFacts& facts, const nlohmann::ordered_json& steps);

// The record as one line of JSON, as the journal and the database keep it. Texts are bytes
// from the reader, the command line and the system: what is not UTF-8 becomes U+FFFD rather
// than an invalid record.
std::string RecordText(const nlohmann::ordered_json& record);

// "2026-12-16T09:41:07.123Z": UTC, to the millisecond; such texts sort as the times do.
std::string IsoUtc(uint64_t unixMs);

} // namespace records
