#include "SideBySide.h"

#include <thread>

namespace station {

int RunSideBySide(const std::vector<Station*>& stations) {
    std::vector<int> statuses(stations.size(), ExitOk);
    std::vector<std::thread> threads;
    threads.reserve(stations.size());
    for (size_t i = 0; i < stations.size(); ++i)
        threads.emplace_back([&stations, &statuses, i] {
            // Each station works on its own link, from this thread alone; its port is put back
            // before the thread ends.
            statuses[i] = stations[i]->Run();
            stations[i]->ClosePort();
        });
    for (std::thread& t : threads)
        t.join();
    int status = ExitOk;
    for (const int s : statuses)
        status = MostSevere(status, s);
    return status;
}

} // namespace station
