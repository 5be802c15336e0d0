// A private configuration home for one test (port map, registry file), removed afterwards.
#pragma once

#include <cstdlib>
#include <string>

namespace testing_support {

class TempConfigHome {
public:
    TempConfigHome() {
        char dir[] = "/tmp/kamplo-test-XXXXXX";
        if (mkdtemp(dir)) path_ = dir;
        setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
    }
    ~TempConfigHome() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace testing_support
