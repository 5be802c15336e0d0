// Window tests run in-process on Qt's offscreen platform: no display needed.
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        mkdir("/tmp/kamplo-ui-runtime", 0700);
        setenv("XDG_RUNTIME_DIR", "/tmp/kamplo-ui-runtime", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    vcl::Application->Initialize();
    return RUN_ALL_TESTS();
}
