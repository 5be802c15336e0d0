#include "PlanWatch.h"

#include "ops/Waits.h"
#include "platform/Digest.h"

#include <filesystem>

namespace cli {

std::string PlanWatch::Look() {
    if (!plan_ || changeSaid_) return {};
    const uint64_t now = ops::Microseconds();
    if (lookedAtUs_ != 0 && now - lookedAtUs_ < 1000000) return {};
    lookedAtUs_ = now;
    // Only a file is read again: a pipe (--plan <(...)) or a FIFO gives its text once, and a
    // read of one whose writer has gone can wait for ever.
    std::error_code ignoredError;
    const std::filesystem::file_type type =
        std::filesystem::status(plan_->file, ignoredError).type();
    if (type != std::filesystem::file_type::regular &&
        type != std::filesystem::file_type::not_found)
        return {};
    // The same bytes are the same plan; a file that can't be read now has changed as well. A
    // reading a stop ended tells nothing of the plan.
    std::string text, ignored;
    const bool read = station::ReadPlanText(plan_->file, text, ignored, stop_);
    if ((read && platform::Sha256Hex(text) == plan_->stamp.sha256) || (!read && stop_.Raised()))
        return {};
    changeSaid_ = true;
    return "the plan " + plan_->file +
           " has changed since this station started; it keeps the plan it read then (" +
           plan_->stamp.name + " revision " + plan_->stamp.revision +
           "): start it again with --plan to take the new one";
}

} // namespace cli
