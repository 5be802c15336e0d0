/*
 * Reads the remembered port number from the registry, falling back to the defaults of
 * RememberedPort whenever the key, the value or an integer in it is lacking.
 */
#include "PortSetting.h"

#include "vcl/Registry.h"

namespace ui {

const char* const PortSettingKey = "\\Software\\LOBEN\\KAMPLO_Test";
const char* const PortSettingValue = "ScanCommNo";

RememberedPort ReadRememberedPort(const vcl::RegistryProblemHandler& onProblem) {
    RememberedPort remembered;
    vcl::TRegistry registry(vcl::RegistryAccess::Read, onProblem);
    try {
        registry.SetRootKey(vcl::RootKey::LocalMachine);
        // False: a read must not create the key, unlike saving the port.
        if (registry.OpenKey(PortSettingKey, false)) {
            if (registry.ValueExists(PortSettingValue)) {
                remembered.port = registry.ReadInteger(PortSettingValue);
                remembered.found = true;
            }
            registry.CloseKey();
        }
    } catch (...) {
        // A value that is not an integer is no remembered port.
        remembered = RememberedPort{};
    }
    return remembered;
}

} // namespace ui
