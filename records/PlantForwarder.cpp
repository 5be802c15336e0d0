#include "PlantForwarder.h"

#include "ConnectionText.h"
#include "Forwarder.h"

#include <algorithm>

namespace records {
namespace {

// How long connecting to the plant's database and each of its statements may take.
constexpr int PlantTimeoutSeconds = 3;
constexpr uint32_t RetryFirstMs = 1000, RetryLongestMs = 30000;

} // namespace

PlantForwarder::PlantForwarder(const std::string& connection, std::string journal, SinkSay say,
                               std::function<uint64_t()> nowMs)
    : shown_(WithoutSecrets(connection)), journal_(std::move(journal)), say_(std::move(say)),
      nowMs_(std::move(nowMs)), database_(connection, PlantTimeoutSeconds) {}

void PlantForwarder::RunDone(const RunRecord&) {
    if (nowMs_() < nextAttemptMs_) return;
    const ForwardReport report = ForwardWaiting(journal_, database_);
    if (!report.reached) {
        retryMs_ = retryMs_ == 0 ? RetryFirstMs : std::min(retryMs_ * 2, RetryLongestMs);
        nextAttemptMs_ = nowMs_() + retryMs_;
        if (!downSaid_)
            say_("the plant database " + shown_ + " took no record: " + report.error + "; " +
                 std::to_string(report.waiting) + " wait in " + journal_ +
                 " and go with later runs or `kamplo-ic records --send`");
        downSaid_ = true;
        return;
    }
    if (report.refused)
        say_("the plant database refused a record (kept in the journal): " + report.refusal);
    if (downSaid_)
        say_("the plant database is back: " + std::to_string(report.sent) +
             " records that waited were sent");
    downSaid_ = false;
    retryMs_ = 0;
}

} // namespace records
