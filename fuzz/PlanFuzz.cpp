// Fuzz target: a plan file's text. Whatever it holds, reading it ends with a plan or a fault
// said with its place; a plan taken is one the tool can run as it stands: every step's blocks
// on the card and two upper-case digits each, a write's data hexadecimal and as long as its
// blocks, every pattern compiled, every mask whole blocks, every limit named once.
#include "Check.h"
#include "station/Plan.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

namespace {

bool IsUpperHex(const std::string& s, bool masked = false) {
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F') &&
            !(masked && c == '?'))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    station::Plan plan;
    std::string error;
    if (!station::ParsePlan(text, "plan.toml", plan, error)) {
        // "plan.toml:LINE:COLUMN: why", a line a fault
        for (size_t at = 0; at != std::string::npos;) {
            CHECK(error.compare(at, 10, "plan.toml:") == 0);
            at = error.find('\n', at);
            if (at != std::string::npos) ++at;
        }
        return 0;
    }
    CHECK(!plan.stamp.name.empty() && plan.stamp.sha256.size() == 64 && !plan.steps.empty());
    std::set<std::string> names;
    for (const station::Step& step : plan.steps) {
        CHECK(step.first.size() == 2 && IsUpperHex(step.first));
        CHECK(step.blocks.size() == 2 && IsUpperHex(step.blocks));
        const unsigned long first = std::strtoul(step.first.c_str(), nullptr, 16);
        const unsigned long blocks = std::strtoul(step.blocks.c_str(), nullptr, 16) + 1;
        if (step.kind != station::Step::Kind::Link && step.kind != station::Step::Kind::Card)
            CHECK(first + blocks - 1 <= static_cast<unsigned long>(station::LastBlock));
        if (step.kind == station::Step::Kind::Write)
            CHECK(IsUpperHex(step.data) && step.data.size() == 8 * blocks);
        for (const station::Limit& limit : step.limits) {
            CHECK(!limit.name.empty() && names.insert(limit.name).second);
            if (limit.check == station::Limit::Check::Matches) CHECK(limit.regex != nullptr);
            if (limit.check == station::Limit::Check::Mask)
                CHECK(limit.texts.size() == 1 && IsUpperHex(limit.texts[0], true) &&
                      (limit.texts[0].size() == 8 || limit.texts[0].size() == 8 * blocks));
            if (limit.check == station::Limit::Check::Within) {
                CHECK((limit.atLeast || limit.atMost) &&
                      (!limit.atLeast || !limit.atMost || *limit.atLeast <= *limit.atMost));
                // A bound is a whole count of what its quantity is measured to.
                const station::NumberUnit& n = station::QuantityRowOf(limit.of).number;
                for (const std::optional<double>& b : {limit.atLeast, limit.atMost})
                    if (b) {
                        double scale = 1;
                        for (int i = 0; i < n.decimals; ++i)
                            scale *= 10;
                        CHECK(std::fabs(*b * scale - static_cast<double>(station::Counts(*b, n))) <
                              1e-3);
                    }
            }
            CHECK(limit.operatorMessage.size() <= 4 * station::LongestOperatorMessage);
        }
    }
    return 0;
}
