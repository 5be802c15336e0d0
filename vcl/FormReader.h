// Form descriptions: the text a window is built from, one "object Name: TClass ... end" block
// per component, properties as "Name = value" lines. Values are integers, 'quoted texts' (a
// doubled quote stands for one), identifiers (clSkyBlue, True, csDropDownList, handler names)
// and lists of texts in parentheses. The reader is a small recursive descent over lines.
#pragma once

#include <string>
#include <vector>

namespace vcl {

struct FormValue {
    enum class Kind { Integer, Text, Identifier, TextList } kind = Kind::Integer;
    long long integer = 0;
    std::string text; // Text or Identifier
    std::vector<std::string> list;
};

struct FormProperty {
    std::string name;
    FormValue value;
    int line = 0;
};

struct FormObject {
    std::string name;
    std::string className;
    std::vector<FormProperty> properties;
    std::vector<FormObject> children;
    int line = 0;

    const FormProperty* Find(const std::string& propertyName) const;
};

// False with "line N: ..." in `error` for a text that is not a form description.
bool ReadFormDescription(const std::string& text, FormObject& root, std::string& error);

// The form description stored under `resourceName` in the program (an RCDATA resource on
// Windows, a table compiled in elsewhere); empty when there is none. Elsewhere the same table
// holds the program's icon, as "MAINICON" (Windows has it as icon resource 1).
std::string LoadFormResource(const std::string& resourceName);

} // namespace vcl
