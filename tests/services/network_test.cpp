// Reachability: a default route through anything but loopback, or a live interface that is not
// loopback.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/device/network.h"
#include "platform/engine/engine.h"

namespace {

// Column titles in the layout of Linux's /proc/net/route; the tabs matter because the rows below
// are split the same way.
const char* kV4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

std::string v4(const std::string& rows) {
    return kV4Header + rows;
}

// Fields are in the order of /proc/net/ipv6_route, all in hex: the prefix length 80 is 128 bits,
// so this is a route to ::1 alone and not a default.
const char* kV6Lo =
    "00000000000000000000000000000001 80 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000000 00000002 00000000 80200001       lo\n";
// Destination and prefix length are both zero, as in a real default route, so only the metric,
// flags and device tell them apart.
const char* kV6Unreachable =  // the kernel's "unreachable" default on loopback
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";

}  // namespace

TEST(Reachability, RoutesAndInterfaces) {
    using I = gh::NetInterface;
    // After the name come up, running and loopback, as the eth0 and wlan0 rows below show by
    // clearing them in turn.
    const I lo{"lo", true, true, true};
    struct Case {
        const char* what;
        // This member hides the helper v4() only inside Case, so the rows can still call it.
        std::string v4, v6;
        std::vector<I> ifs;
        bool reachable;
    };
    // Flags are hex with bit 0 meaning up: 0003 is an up gateway route, while 0002 keeps the
    // gateway bit but is down.
    const Case cases[] = {
        {"nothing at all", "", "", {}, false},
        {"loopback only", v4(""), kV6Lo, {lo}, false},
        {"IPv4 default route",
         v4("eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"),
         "",
         {lo},
         true},
        {"IPv4 default route that is down",
         v4("eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n"),
         "",
         {lo},
         false},
        {"IPv4 default route on loopback",
         v4("lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"),
         "",
         {lo},
         false},
        {"IPv4 local network only",
         v4("eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"),
         "",
         {lo},
         false},
        {"IPv6 default route",
         "",
         "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
         "fe800000000000000000000000000001 00000400 00000001 00000000 00000003    wlan0\n",
         {lo},
         true},
        {"IPv6 unreachable default on loopback", "", kV6Unreachable, {lo}, false},
        {"live interface, no routes", "", "", {lo, I{"eth0", true, true, false}}, true},
        {"interface up without a carrier", "", "", {lo, I{"eth0", true, false, false}}, false},
        {"interface down", "", "", {lo, I{"wlan0", false, false, false}}, false},
        {"garbage", "not\ta route table\n\x01\x02", "zz 00 yy", {lo}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gh::reachable_from(c.v4, c.v6, c.ifs), c.reachable) << c.what;
}

TEST(Reachability, OfflineByChoiceAndFixedByATest) {
    // The last argument replaces a value already set in the environment.
    setenv("GRINDHALL_OFFLINE", "1", 1);
    EXPECT_FALSE(gh::network_reachable());
    gh::Engine e;
    auto& net = gh::Network::of(e);
    EXPECT_FALSE(net.reachable());
    // The forced answer must win while the variable still says offline.
    net.force(true);
    EXPECT_TRUE(net.reachable());
    // Cleared before forcing false, so the variable cannot be what gives the last result.
    unsetenv("GRINDHALL_OFFLINE");
    net.force(false);
    EXPECT_FALSE(net.reachable());
}
