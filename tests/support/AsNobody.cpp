/*
 * Runs body in a forked child and returns its report through a pipe. As root the child first drops
 * its supplementary groups, then its group, then its user to 65534. The parent reads until end of
 * file, reaps the child, and returns the report only when the child exited with status 0.
 */
#include "support/AsNobody.h"

#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>

namespace morvane::test {

std::string AsNobody(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return "no child process";
  }
  if (child == 0) {
    ::close(fds[0]);
    std::string report;
    if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      report = "cannot become nobody";
    if (report.empty()) report = body();
    if (::write(fds[1], report.data(), report.size()) < 0) _exit(2);
    _exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char buffer[512];
  // Reading to end of file before waitpid keeps a child with a long report from blocking on a full
  // pipe while the parent waits for it.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
  return report;
}

}  // namespace morvane::test
