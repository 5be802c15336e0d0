// A registry kept as a REGEDIT4 text file: [key] sections with typed values, "name"=dword:...
// and "name"="text"; other value types are kept as they were written. Files that Windows' own
// export writes (version 5.00, UTF-16 or UTF-8 with a byte-order mark) are read too; what is
// written is always REGEDIT4 in UTF-8. Loading is linear in the size of the file.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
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
    explicit RegFileKey(std::string keyPath) : path(std::move(keyPath)) {}
    std::string path; // "HKEY_LOCAL_MACHINE\Software\..."
    std::vector<RegFileValue> values;
    // Value names compare without regard to case, as the registry's do.
    RegFileValue* Find(const std::string& name);
    // Adds the value, or replaces the one of the same name.
    void Set(const RegFileValue& value);

private:
    std::unordered_map<std::string, size_t> index_; // lower-case name -> place in values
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
    std::unordered_map<std::string, size_t> index_; // lower-case path -> place in keys_
};

} // namespace vcl
