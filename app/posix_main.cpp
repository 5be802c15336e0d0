// The entry point on Linux. The window program takes no arguments.
int RunKamploIcTest();

int main() {
    return RunKamploIcTest();
}
