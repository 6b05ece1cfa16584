#pragma once
// Runs checks in a child process as the unprivileged user "nobody", so that
// file permissions bind them even when the tests run as root (as CI does).
//
//   const std::string report = morvane::test::AsNobody([&]() -> std::string {
//     if (...) return "what went wrong";
//     return "";
//   });
//   EXPECT_EQ(report, "");
//
// Contracts
//  - `body` runs in a forked child (a copy of the test's memory: what it
//    changes stays there) as uid and gid 65534 when the test runs as root,
//    as the test's own user otherwise; it returns "" when every check held,
//    else what failed. The files it reaches must be open to that user.
//  - Returns the child's report, or why no report came ("the child failed").
#include <functional>
#include <string>

namespace morvane::test {

std::string AsNobody(const std::function<std::string()>& body);

}  // namespace morvane::test
