// Form resources on Linux: the descriptions compiled into the program at build time.
#include "vcl/FormReader.h"

namespace vcl {

struct EmbeddedFormResource {
    const char* name;
    const char* text;
};
extern const EmbeddedFormResource EmbeddedFormResources[];

std::string LoadFormResource(const std::string& resourceName) {
    for (const EmbeddedFormResource* r = EmbeddedFormResources; r->name; ++r)
        if (resourceName == r->name) return r->text;
    return {};
}

} // namespace vcl
