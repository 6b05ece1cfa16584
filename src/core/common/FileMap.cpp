#include "core/common/FileMap.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#define MORVANE_HAVE_MMAP 1
#endif

namespace morvane {

#if MORVANE_HAVE_MMAP
namespace {

// Set while this thread copies out of a mapping: where a SIGBUS goes. The
// handler reads it: every store must happen where the code puts it.
thread_local sigjmp_buf* volatile tlJump = nullptr;
struct sigaction previousBus;

void OnBusError(int sig, siginfo_t* info, void* context) {
  if (sigjmp_buf* jump = tlJump) {
    tlJump = nullptr;
    // SIGBUS unblocked for the next copy even where the handler was not run
    // with SA_NODEFER (a runtime that wraps handlers may drop that flag): a
    // blocked SIGBUS at the next cut page would end the process.
    sigset_t bus;
    sigemptyset(&bus);
    sigaddset(&bus, SIGBUS);
    pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
    siglongjmp(*jump, 1);
  }
  // Not one of our copies: as if this handler were not there.
  if ((previousBus.sa_flags & SA_SIGINFO) && previousBus.sa_sigaction) {
    previousBus.sa_sigaction(sig, info, context);
    return;
  }
  if (!(previousBus.sa_flags & SA_SIGINFO) && previousBus.sa_handler != SIG_DFL &&
      previousBus.sa_handler != SIG_IGN) {
    previousBus.sa_handler(sig);
    return;
  }
  // The default action: the faulting access runs again and ends the process.
  signal(SIGBUS, SIG_DFL);
}

void InstallBusHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = OnBusError;
    sigemptyset(&sa.sa_mask);
    // NODEFER: SIGBUS stays unblocked after the jump out of the handler.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigaction(SIGBUS, &sa, &previousBus);
  });
}

}  // namespace
#endif

TFileMap::TFileMap(TFileMap&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}

TFileMap& TFileMap::operator=(TFileMap&& o) noexcept {
  if (this != &o) {
    Unmap();
    data_ = std::exchange(o.data_, nullptr);
    size_ = std::exchange(o.size_, 0);
  }
  return *this;
}

bool TFileMap::Map(int fd, std::int64_t size) {
  Unmap();
#if MORVANE_HAVE_MMAP
  if (fd < 0 || size <= 0 || static_cast<std::uint64_t>(size) > std::numeric_limits<std::size_t>::max() / 2)
    return false;
  InstallBusHandler();
  void* p = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<const unsigned char*>(p);
  size_ = size;
  return true;
#else
  (void)fd;
  (void)size;
  return false;
#endif
}

void TFileMap::Unmap() {
#if MORVANE_HAVE_MMAP
  if (data_) munmap(const_cast<unsigned char*>(data_), static_cast<std::size_t>(size_));
#endif
  data_ = nullptr;
  size_ = 0;
}

std::size_t CopyOut(const TMapCopy* copies, std::size_t n) {
  // `done` lives outside the guarded run: after a jump out of it, it says
  // how far the copies got.
  volatile std::size_t done = 0;
  auto copy = [&] {
    for (std::size_t k = 0; k < n; ++k) {
      std::memcpy(copies[k].Dst, copies[k].Src, copies[k].Bytes);
      std::atomic_signal_fence(std::memory_order_seq_cst);
      done = k + 1;
    }
  };
  RunGuarded(copy);
  return done;
}

bool RunGuarded(void (*fn)(void*), void* arg) {
#if MORVANE_HAVE_MMAP
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) return false;  // a page the file no longer has
  tlJump = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  fn(arg);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tlJump = nullptr;
  return true;
#else
  fn(arg);
  return true;
#endif
}

}  // namespace morvane
