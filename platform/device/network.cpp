/*
 * Judges whether the machine looks connected from the kernel's route tables and interface list,
 * without sending anything. network_reachable gathers the three inputs and passes them to
 * reachable_from, which depends on its arguments alone and so can be run on made-up tables. A
 * usable default route settles the answer first; the interface list is the fallback.
 */
#include "platform/device/network.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/engine/engine.h"

namespace gh {
namespace {

constexpr unsigned long kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned long kRouteReject = 0x0200;  // RTF_REJECT: an "unreachable" route

std::vector<std::vector<std::string>> rows(std::string_view text) {
    std::vector<std::vector<std::string>> out;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;)
            row.push_back(w);
        if (!row.empty()) out.push_back(std::move(row));
    }
    return out;
}

// Succeeds only if strtoul consumes the whole word, so "Mask" fails. Sixteen hex digits fill a
// 64-bit unsigned long, and longer input is turned away.
bool hex(const std::string& s, unsigned long& out) {
    if (s.empty() || s.size() > 16) return false;
    char* end = nullptr;
    out = std::strtoul(s.c_str(), &end, 16);
    return end && *end == '\0';
}

// Flags 0003 have the up bit without the reject bit and pass; 0201 have both and fail.
bool usable_default(const std::string& iface, const std::string& flags_text) {
    unsigned long flags = 0;
    if (iface == "lo" || !hex(flags_text, flags)) return false;
    return (flags & kRouteUp) && !(flags & kRouteReject);
}

// Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT, after a header row.
bool ipv4_default(std::string_view text) {
    for (const auto& r : rows(text)) {
        if (r.size() < 8) continue;
        unsigned long dest = 1, mask = 1;
        if (!hex(r[1], dest) || !hex(r[7], mask)) continue;  // the header fails here
        // A zero destination under a zero mask matches every address, which makes the route a
        // default one.
        if (dest == 0 && mask == 0 && usable_default(r[0], r[3])) return true;
    }
    return false;
}

// Destination, prefix length, source, source prefix, next hop, metric, refcount, use, flags,
// interface; no header.
bool ipv6_default(std::string_view text) {
    for (const auto& r : rows(text)) {
        // An IPv6 address is written here as 32 hex digits without colons; all zeros with prefix
        // length 00 is ::/0.
        if (r.size() < 10 || r[0].size() != 32) continue;
        if (r[0].find_first_not_of('0') != std::string::npos || r[1] != "00") continue;
        if (usable_default(r[9], r[8])) return true;
    }
    return false;
}

// A file that cannot be opened yields empty text, hence no rows and no default route.
std::string read_text(const char* path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<NetInterface> interfaces() {
    std::vector<NetInterface> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    // getifaddrs lists an interface once per address, so names can repeat; reachable_from needs
    // just one match.
    for (ifaddrs* a = list; a; a = a->ifa_next)
        out.push_back({a->ifa_name ? a->ifa_name : "", (a->ifa_flags & IFF_UP) != 0,
                       (a->ifa_flags & IFF_RUNNING) != 0, (a->ifa_flags & IFF_LOOPBACK) != 0});
    freeifaddrs(list);
    return out;
}

}  // namespace

bool reachable_from(std::string_view ipv4_routes, std::string_view ipv6_routes,
                    const std::vector<NetInterface>& ifs) {
    if (ipv4_default(ipv4_routes) || ipv6_default(ipv6_routes)) return true;
    for (const auto& i : ifs)
        if (i.up && i.running && !i.loopback) return true;
    return false;
}

bool network_reachable() {
    if (const char* off = std::getenv("GRINDHALL_OFFLINE"); off && *off && std::string(off) != "0")
        return false;
    return reachable_from(read_text("/proc/net/route"), read_text("/proc/net/ipv6_route"),
                          interfaces());
}

Network& Network::of(Engine& e) {
    return e.service_or<Network>([] { return std::make_shared<Network>(); });
}

}  // namespace gh
