// Resources on Linux: the form descriptions and the program's icon, compiled into the program
// at build time.
#include "vcl/FormReader.h"

namespace vcl {

struct EmbeddedFormResource {
    const char* name;
    const char* text;
    unsigned long size;
};
extern const EmbeddedFormResource EmbeddedFormResources[];

std::string LoadFormResource(const std::string& resourceName) {
    for (const EmbeddedFormResource* r = EmbeddedFormResources; r->name; ++r)
        if (resourceName == r->name) return std::string(r->text, r->size);
    return {};
}

} // namespace vcl
