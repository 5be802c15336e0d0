// Form resources on Windows: RCDATA resources of the program, named after the form class.
#include "vcl/FormReader.h"

#include <windows.h>

namespace vcl {

std::string LoadFormResource(const std::string& resourceName) {
    HRSRC found = FindResourceA(nullptr, resourceName.c_str(), MAKEINTRESOURCEA(10)); // RT_RCDATA
    if (!found) return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    return std::string(static_cast<const char*>(data), SizeofResource(nullptr, found));
}

} // namespace vcl
