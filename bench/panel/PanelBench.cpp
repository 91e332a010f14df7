// Starts kestrofon-paneld --simulate on a private socket and times device control calls over it.

#include "panel/PanelLink.h"
#include "platform/device/PanelDaemonProcess.h"
#include "platform/device/PanelProtocol.h"
#include "platform/device/SocketPanelDevice.h"
#include "platform/ports/EcSimulator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Takes its own copy because it sorts it. Needs at least one sample, since size() - 1 would wrap
// on an empty vector.
void Report(const char *name, std::vector<double> micros)
{
    std::sort(micros.begin(), micros.end());
    // Rounds the rank down without interpolating: with 20000 samples p99 is index 19799 (0.99 *
    // 19999 = 19799.01), and the median is the lower of the middle two.
    const auto at = [&](double q) { return micros[static_cast<std::size_t>(q * double(micros.size() - 1))]; };
    double sum = 0;
    for (double value : micros)
        sum += value;
    std::printf("%-34s n=%zu  median %.1f us  p90 %.1f us  p99 %.1f us  mean %.1f us\n", name, micros.size(), at(0.5),
                at(0.9), at(0.99), sum / double(micros.size()));
}

// Returns one duration in microseconds per timed call, in call order. A false result ends the
// whole program, but only in the timed loop; warm-up results are ignored.
std::vector<double> Time(int rounds, const std::function<bool()> &call)
{
    for (int i = 0; i < rounds / 10; ++i) // warm up
        call();
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        if (!call()) {
            std::fprintf(stderr, "panel_bench: a call failed\n");
            std::exit(1);
        }
        // The clock is read before push_back runs, so storing the sample is not part of it.
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return micros;
}

} // namespace

int main(int argc, char **argv)
{
    // The floor of 100, which also catches text that atoi reads as 0, leaves 25 samples even for
    // the quarter-length run below.
    const int rounds = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
    char pattern[] = "/tmp/kestrofon-bench-XXXXXX";
    // mkdtemp fills in the X's in place, hence the writable array, and makes the folder accessible
    // to its owner only.
    if (!mkdtemp(pattern)) {
        std::perror("panel_bench: mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    const std::string socketPath = folder + "/zebkola";

    CPanelDaemonProcess daemon;
    // The wait comes before Open() below, which needs the socket to exist.
    if (!daemon.Start(CPanelDaemonProcess::DefaultProgram(), {"--simulate", "--socket", socketPath}) ||
        !daemon.WaitForSocket(socketPath)) {
        std::fprintf(stderr, "panel_bench: cannot start %s\n", CPanelDaemonProcess::DefaultProgram().c_str());
        std::filesystem::remove_all(folder);
        return 1;
    }

    auto device = std::make_shared<CSocketPanelDevice>(socketPath);
    if (!device->Open()) {
        std::fprintf(stderr, "panel_bench: cannot connect to %s\n", socketPath.c_str());
        return 1;
    }
    std::array<std::uint8_t, 4> out{};
    std::size_t returned = 0;
    Report("status read (0x222034)",
           Time(rounds, [&] { return device->Control(kPanelStatusRead, {}, out, returned); }));
    const std::array<std::uint8_t, 2> port{0x0F, 0x04};
    Report("key flag read (0x222018)",
           Time(rounds, [&] { return device->Control(kPanelKeyRead, port, out, returned); }));

    // The link shares the device already opened and timed above.
    CPanelLink link(std::make_shared<CEcSimulator>(), device, CPanelLink::HostVersion());
    link.DetectSystem();
    link.Open();
    // Send's own outcome is not checked here; a round counts as good while the device stays open.
    Report("Send(0xC5, 0x44), six calls", Time(rounds / 4, [&] {
               link.Send(0xC5, 0x44);
               return device->IsOpen();
           }));

    // The client side closes first, then the daemon stops, and the folder holding its socket goes
    // last.
    device->Close();
    daemon.Stop();
    std::filesystem::remove_all(folder);
    return 0;
}
