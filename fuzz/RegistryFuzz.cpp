// Fuzz target: the registry file reader on any bytes (REGEDIT4, Windows exports in UTF-16 or
// UTF-8, anything else). What it reads, it must write back so that reading that again gives
// the same keys and values, and the same text when written once more.
#include "Check.h"
#include "vcl/RegFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    vcl::RegFile file;
    std::string error;
    if (!file.Parse(text, error)) {
        CHECK(error.compare(0, 5, "line ") == 0);
        return 0;
    }
    const std::string written = file.Format();
    vcl::RegFile again;
    CHECK(again.Parse(written, error));
    CHECK(again.Format() == written);
    return 0;
}
