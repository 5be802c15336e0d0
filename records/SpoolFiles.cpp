#include "SpoolFiles.h"

namespace records {

const SpoolFileName SpoolFiles[3] = {
    {SpoolFile::SentMark, ".sent", "the sent mark", true},
    {SpoolFile::Held, ".held", "the records the database holds out", true},
    {SpoolFile::TornTail, ".torn", "the torn tail", false},
};

std::string SpoolPath(const std::string& journal, SpoolFile file) {
    for (const SpoolFileName& name : SpoolFiles)
        if (name.file == file) return journal + name.suffix;
    return journal;
}

} // namespace records
