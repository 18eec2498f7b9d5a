#pragma once
// Whether the machine can reach a network: a default route (IPv4 or IPv6) through an interface
// other than loopback, or an interface other than loopback that is up with a carrier. The phone
// asked the same of its carrier and local networks; on the desktop these are the signs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gh {

class Engine;

struct NetInterface {
    std::string name;
    bool up = false;
    bool running = false;  // has a carrier
    bool loopback = false;
};

// The rule itself, over the text of /proc/net/route and /proc/net/ipv6_route and the interface
// list. Rows that cannot be read are skipped.
bool reachable_from(std::string_view ipv4_routes, std::string_view ipv6_routes,
                    const std::vector<NetInterface>& interfaces);

// Reads this machine's routes and interfaces. GRINDHALL_OFFLINE set to anything but "" or "0"
// answers false, so a player can see the offline paths on a connected machine.
bool network_reachable();

// Engine service; Network::of(engine) makes it on first use. A test can fix the answer.
class Network {
  public:
    static Network& of(Engine& e);
    bool reachable() const { return forced_ ? *forced_ : network_reachable(); }
    void force(std::optional<bool> answer) { forced_ = answer; }

  private:
    std::optional<bool> forced_;
};

}  // namespace gh
