// The canary's other file: it calls what it is given, so that the calls go through the vtable
// and the std::function's invoker rather than being inlined.
#pragma once

#include <functional>
#include <string>

class CanaryEvents {
public:
    virtual ~CanaryEvents() = default;
    virtual void Gone(const char* where, const std::string& why) = 0;
};

class CanaryRunner {
public:
    CanaryRunner(CanaryEvents& events, std::function<void(const char*, const std::string&)> say);
    int Run(const std::string& text);

private:
    CanaryEvents& events_;
    std::function<void(const char*, const std::string&)> say_;
};
