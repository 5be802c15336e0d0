#include "PlantForwarder.h"

#include "ConnectionText.h"
#include "DatabaseThread.h"
#include "PlantDatabase.h"

#include <memory>

namespace records {
namespace {

// How long connecting to the plant's database and each of its statements may take.
constexpr int PlantTimeoutSeconds = 3;
// A batch the database has not answered in this long is left behind: a frozen server holds a
// statement (and a commit) for as long as it is frozen, whatever time-out the driver was given.
constexpr int64_t StuckMs = 3 * PlantTimeoutSeconds * 1000 + 1000;

const char* const PlantWhat = "the plant database";

ForwardingSettings PlantSettings(const std::string& connection) {
    ForwardingSettings settings;
    settings.what = PlantWhat;
    settings.sender = "the plant's sender";
    settings.shown = ConnectionName(connection);
    settings.stuckMs = StuckMs;
    return settings;
}

} // namespace

std::string HeldText(const ForwardReport& report, const std::string& journal) {
    return HeldText(report, journal, PlantWhat);
}

std::string MarkLostText(const ForwardReport& report, const std::string& shown,
                         const std::string& journal) {
    return MarkLostText(report, PlantWhat, shown, journal);
}

int SendersStillRunning() {
    return DatabaseThreadsRunning();
}

PlantForwarder::PlantForwarder(const std::string& connection, std::string journal, SinkSay say,
                               std::function<bool()> stopRequested)
    : ForwardingSink(
          [connection]() -> std::unique_ptr<Destination> {
              return std::make_unique<PlantDatabase>(connection, PlantTimeoutSeconds);
          },
          PlantSettings(connection), std::move(journal), std::move(say), std::move(stopRequested)) {
}

} // namespace records
