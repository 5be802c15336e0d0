// The entry point on Windows: a GUI program that ignores its command line.
#include "StartTimes.h"

#include <windows.h>

int RunKamploIcTest();

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    MarkMainEntered();
    return RunKamploIcTest();
}
