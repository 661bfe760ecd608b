// The panic line: an uncaught exception or a fatal signal prints where it happened, never what it
// said (a message may carry captured screen text), and the process ends with a failure status.
#include "vesk_daemon/panic.h"

#include <cxxabi.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

namespace vesk_daemon {
namespace {

constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Set by the first report, so that the abort which ends an uncaught exception does not print again.
volatile sig_atomic_t g_reported = 0;

// Everything here runs inside a signal handler: no allocation, no locks, no stdio.
struct Writer {
  char* out;
  std::size_t capacity;
  std::size_t length = 0;

  void put(std::string_view text) noexcept {
    for (char c : text)
      if (length < capacity) out[length++] = c;
  }
  void put_hex(std::uintptr_t value) noexcept {
    char digits[2 + sizeof(value) * 2];
    std::size_t n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 0xf];
      value >>= 4;
    } while (value != 0);
    put("0x");
    while (n > 0) put(std::string_view(&digits[--n], 1));
  }
};

std::string_view signal_name(int sig) noexcept {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
  }
  return "signal";
}

// No standard-error lock here: the crashing thread may hold it. One write of a line this short is
// not interleaved with other writers.
void write_line(const char* line, std::size_t length) noexcept {
  while (length > 0) {
    const ssize_t n = ::write(STDERR_FILENO, line, length);
    if (n <= 0) return;
    line += n;
    length -= static_cast<std::size_t>(n);
  }
}

// True for the first caller only.
bool first_report() noexcept { return __atomic_exchange_n(&g_reported, 1, __ATOMIC_SEQ_CST) == 0; }

void report(std::string_view location) noexcept {
  char line[512];
  write_line(line, format_panic_line(location, line, sizeof line));
}

std::uintptr_t instruction_of(void* context) noexcept {
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
  (void)context;
  return 0;
#endif
}

void on_fatal_signal(int sig, siginfo_t* info, void* context) noexcept {
  if (first_report()) {
    // What a signal handler can know: which signal, the faulting address and the instruction.
    char location[160];
    Writer w{location, sizeof location};
    w.put("signal ");
    w.put(signal_name(sig));
    if (sig != SIGABRT) {
      w.put(", address ");
      w.put_hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    }
    if (const auto ip = instruction_of(context); ip != 0) {
      w.put(", instruction ");
      w.put_hex(ip);
    }
    report(std::string_view(location, w.length));
  }
  // Ends the process as the signal would have, so the exit status still says it failed.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

[[noreturn]] void on_terminate() noexcept {
  if (first_report()) {
    // Only the exception's type is named: its what() may carry screen text.
    char location[256];
    Writer w{location, sizeof location};
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
      w.put("an uncaught exception of type ");
      int status = 0;
      char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
      w.put(status == 0 && name != nullptr ? std::string_view(name) : std::string_view(type->name()));
      std::free(name);
    } else {
      w.put("std::terminate without an exception");
    }
    report(std::string_view(location, w.length));
  }
  std::abort();
}

}  // namespace

std::size_t format_panic_line(std::string_view location, char* out, std::size_t capacity) noexcept {
  constexpr std::string_view kTail = " (message withheld: it may carry screen content)\n";
  Writer w{out, capacity};
  w.put("[veskd] panicked at ");
  // The tail always fits: a long location is cut instead.
  const std::size_t room = capacity > w.length + kTail.size() ? capacity - w.length - kTail.size() : 0;
  w.put(location.substr(0, room));
  w.put(kTail);
  return w.length;
}

void install_panic_hook() {
  std::set_terminate(on_terminate);

  // A stack overflow is reported too: the handler runs on a stack of its own (main thread).
  static std::array<char, 64 * 1024> alternate_stack;
  stack_t ss{};
  ss.ss_sp = alternate_stack.data();
  ss.ss_size = alternate_stack.size();
  ::sigaltstack(&ss, nullptr);

  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  ::sigemptyset(&action.sa_mask);
  for (int sig : kFatalSignals) ::sigaction(sig, &action, nullptr);
}

}  // namespace vesk_daemon
