#include "platform/ping/tests/NetNamespace.h"

#include <QDeadlineTimer>
#include <QThread>

#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform::testing {

namespace {

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// /proc/sys/net answers for the network namespace of the thread that opens it.
std::string writeSysctl(const std::string& path, const std::string& value) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errnoText(path);
  const ssize_t written = ::write(fd, value.data(), value.size());
  const int code = errno;
  ::close(fd);
  errno = code;
  return written == static_cast<ssize_t>(value.size()) ? std::string() : errnoText(path);
}

std::string loopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errnoText("socket for ioctl");
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  std::string error;
  if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
    error = errnoText("SIOCGIFFLAGS lo");
  } else {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) error = errnoText("SIOCSIFFLAGS lo");
  }
  ::close(fd);
  return error;
}

// Capabilities belong to each thread; this drops one from the calling thread only.
std::string dropEffectiveNetRaw() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return errnoText("capget");
  data[CAP_TO_INDEX(CAP_NET_RAW)].effective &= ~CAP_TO_MASK(CAP_NET_RAW);
  if (::syscall(SYS_capset, &header, data) != 0) return errnoText("capset");
  return {};
}

std::string prepare(const NamespaceSetup& setup) {
  if (::unshare(CLONE_NEWNET) != 0) return errnoText("unshare(CLONE_NEWNET)");
  if (std::string e = loopbackUp(); !e.empty()) return e;
  if (setup.ignoreEchoV4)
    if (std::string e = writeSysctl("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"); !e.empty()) return e;
  if (setup.ignoreEchoV6)
    if (std::string e = writeSysctl("/proc/sys/net/ipv6/icmp/echo_ignore_all", "1"); !e.empty()) return e;
  if (!setup.pingGroupRange.empty())
    if (std::string e = writeSysctl("/proc/sys/net/ipv4/ping_group_range", setup.pingGroupRange); !e.empty())
      return e;
  if (setup.dropNetRaw)
    if (std::string e = dropEffectiveNetRaw(); !e.empty()) return e;
  return {};
}

}  // namespace

std::string RunInNetNamespace(const NamespaceSetup& setup, const std::function<void()>& body) {
  if (::geteuid() != 0) return "network namespaces need root here";
  std::string reason;
  std::unique_ptr<QThread> thread(QThread::create([&] {
    reason = prepare(setup);
    if (reason.empty()) body();
  }));
  thread->start();
  // Every wait in a body is bounded; this only guards against a wedged one.
  if (!thread->wait(QDeadlineTimer(60000))) {
    std::fprintf(stderr, "network namespace body did not end within 60 s\n");
    std::abort();
  }
  return reason;
}

}  // namespace platform::testing
