/*
 * Finds a kind of file in a table by linear search and appends its suffix to the journal's path,
 * so the file lies in the journal's directory.
 */
#include "SpoolFiles.h"

namespace records {

const SpoolFileName SpoolFiles[5] = {
    {SpoolFile::SentMark, ".sent", "the sent mark", true},
    {SpoolFile::Held, ".held", "the records the database holds out", true},
    {SpoolFile::MarkLock, ".sent.lock", "the sent mark's lock", false},
    {SpoolFile::TornTail, ".torn", "the torn tail", false},
    {SpoolFile::StationLock, ".stations.lock", "the running stations' lock", false},
};

const SpoolFileName& SpoolEntry(SpoolFile file) {
    for (const SpoolFileName& name : SpoolFiles)
        if (name.file == file) return name;
    // A kind without a row gets the first row, the sent mark's.
    return SpoolFiles[0];
}

std::string SpoolPath(const std::string& journal, SpoolFile file) {
    return journal + SpoolEntry(file).suffix;
}

} // namespace records
