// A registry kept as a REGEDIT4 text file: [key] sections with typed values, "name"=dword:...
// and "name"="text"; other value types are kept as they were written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vcl {

struct RegFileValue {
    enum class Type { Dword, String, Other };
    std::string name; // "@" is the key's default value
    Type type = Type::Other;
    uint32_t dword = 0;
    std::string text; // the string of a String value, the raw text after "=" of an Other one
};

struct RegFileKey {
    std::string path; // "HKEY_LOCAL_MACHINE\Software\..."
    std::vector<RegFileValue> values;
    RegFileValue* Find(const std::string& name);
};

class RegFile {
public:
    // False with "line N: ..." for a text that is not a REGEDIT4 file.
    bool Parse(const std::string& text, std::string& error);
    std::string Format() const;

    // Key paths compare without regard to case, as the registry's do. A key exists when it or
    // one below it has a section.
    RegFileKey* FindKey(const std::string& path);
    bool KeyExists(const std::string& path) const;
    RegFileKey& EnsureKey(const std::string& path);

private:
    std::vector<RegFileKey> keys_;
};

} // namespace vcl
