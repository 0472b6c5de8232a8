#pragma once

#include <functional>
#include <string>

namespace platform::testing {

// What the fresh network namespace looks like before the body runs. Every
// setting is private to that namespace; the host's stay as they are.
struct NamespaceSetup {
  bool ignoreEchoV4 = false;    // net.ipv4.icmp_echo_ignore_all = 1
  bool ignoreEchoV6 = false;    // net.ipv6.icmp.echo_ignore_all = 1
  std::string pingGroupRange;   // net.ipv4.ping_group_range; empty: as the namespace starts
  bool dropNetRaw = false;      // the body's thread runs without CAP_NET_RAW
};

// Runs `body` on a thread of its own that has moved into a new network
// namespace with the loopback interface up; the namespace goes away with the
// thread. The thread has its own event loop, so Qt objects made in `body`
// work there. Returns an empty string when the body ran, otherwise why the
// namespace could not be made (the caller skips).
std::string RunInNetNamespace(const NamespaceSetup& setup, const std::function<void()>& body);

}  // namespace platform::testing
