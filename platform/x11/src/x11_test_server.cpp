// Xvfb started and stopped by a test, and a window-making client on it.

#include "vesk_platform/x11_test_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "vesk_base/unique_fd.h"
#include "vesk_platform/x11_connection.h"

extern char** environ;

namespace vesk_platform::x11 {

struct TestServer::Client {
  std::unique_ptr<Connection> connection;
  Display* d() const { return connection->get(); }
};

bool TestServer::available() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

TestServer::TestServer(std::uint32_t width, std::uint32_t height) {
  // Xvfb writes its display number into the pipe once it accepts connections.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  vesk_base::UniqueFd read_end(fds[0]);
  vesk_base::UniqueFd write_end(fds[1]);
  const std::string fd_arg = std::to_string(write_end.get());
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const char* argv[] = {"Xvfb", "-displayfd", fd_arg.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                        nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's copy of the write end must survive exec; dup2 onto itself clears close-on-exec.
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), write_end.get());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  write_end.reset();
  std::string number;
  pollfd pfd{read_end.get(), POLLIN, 0};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pid_ > 0 && std::chrono::steady_clock::now() < end && ::poll(&pfd, 1, 100) >= 0) {
    if ((pfd.revents & (POLLIN | POLLHUP)) == 0) continue;
    char c = 0;
    if (::read(read_end.get(), &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  read_end.reset();
  if (number.empty()) {
    stop();
    return;
  }
  name_ = ":" + number;
  client_ = std::make_unique<Client>();
  client_->connection = Connection::open(*name_);
  if (!client_->connection) {
    stop();
    name_.reset();
  }
}

TestServer::~TestServer() { stop(); }

void TestServer::stop() {
  client_.reset();
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

void TestServer::sync() {
  if (client_) XSync(client_->d(), False);
}

namespace {

void set_text(Display* d, Window w, Atom property, Atom type, const std::string& text) {
  XChangeProperty(d, w, property, type, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
}

}  // namespace

std::uint32_t TestServer::create_window(const TestWindowOptions& options) {
  if (!client_) return 0;
  Display* d = client_->d();
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), options.area.x, options.area.y, options.area.width,
                                       options.area.height, 0, 0, options.color);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  if (options.title) set_text(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8, *options.title);
  if (options.legacy_title)
    set_text(d, w, XA_WM_NAME, XInternAtom(d, options.legacy_title_type.c_str(), False), *options.legacy_title);
  if (options.pid) {
    const long value = *options.pid;
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
  }
  if (options.class_instance || options.class_name) {
    std::string both = options.class_instance.value_or("");
    both.push_back('\0');
    both += options.class_name.value_or("");
    both.push_back('\0');
    set_text(d, w, XA_WM_CLASS, XA_STRING, both);
  }
  if (options.gtk_application_id)
    set_text(d, w, XInternAtom(d, "_GTK_APPLICATION_ID", False), utf8, *options.gtk_application_id);
  if (options.override_redirect) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    XChangeWindowAttributes(d, w, CWOverrideRedirect, &attributes);
  }
  XSelectInput(d, w, ExposureMask);
  XMapRaised(d, w);
  // Drawn once the server has exposed it.
  for (int i = 0; i < 200; ++i) {
    XEvent event;
    if (XCheckWindowEvent(d, w, ExposureMask, &event)) break;
    XSync(d, False);
    ::usleep(5000);
  }
  XClearWindow(d, w);
  XSync(d, False);
  return static_cast<std::uint32_t>(w);
}

void TestServer::set_color(std::uint32_t window, std::uint32_t color) {
  if (!client_) return;
  XSetWindowBackground(client_->d(), window, color);
  XClearWindow(client_->d(), window);
  XSync(client_->d(), False);
}

void TestServer::move_window(std::uint32_t window, PixelRect area) {
  if (!client_) return;
  XMoveResizeWindow(client_->d(), window, area.x, area.y, area.width, area.height);
  XSync(client_->d(), False);
}

void TestServer::destroy_window(std::uint32_t window) {
  if (!client_) return;
  XDestroyWindow(client_->d(), window);
  XSync(client_->d(), False);
}

void TestServer::set_client_list_stacking(const std::vector<std::uint32_t>& bottom_to_top) {
  if (!client_) return;
  Display* d = client_->d();
  std::vector<long> ids(bottom_to_top.begin(), bottom_to_top.end());
  XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(ids.data()), static_cast<int>(ids.size()));
  XSync(d, False);
}

bool TestServer::add_monitor(const std::string& name, PixelRect area, const TestMonitorOptions& options) {
  if (!client_) return false;
  Display* d = client_->d();
  std::unique_ptr<XRRScreenResources, decltype(&XRRFreeScreenResources)> resources(
      XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d)), &XRRFreeScreenResources);
  const bool with_output = options.take_output && resources && resources->noutput > 0;
  if (options.take_output && !with_output) return false;
  std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> monitor(XRRAllocateMonitor(d, with_output ? 1 : 0),
                                                                      &XRRFreeMonitors);
  if (!monitor) return false;
  monitor->name = XInternAtom(d, name.c_str(), False);
  monitor->primary = options.primary ? True : False;
  monitor->x = area.x;
  monitor->y = area.y;
  monitor->width = static_cast<int>(area.width);
  monitor->height = static_cast<int>(area.height);
  monitor->mwidth = static_cast<int>(area.width / 4);
  monitor->mheight = static_cast<int>(area.height / 4);
  if (with_output) monitor->outputs[0] = resources->outputs[0];
  ErrorTrap trap(*client_->connection);
  XRRSetMonitor(d, DefaultRootWindow(d), monitor.get());
  return !trap.failed();
}

bool TestServer::set_output_edid(const std::vector<std::uint8_t>& edid) {
  if (!client_) return false;
  Display* d = client_->d();
  std::unique_ptr<XRRScreenResources, decltype(&XRRFreeScreenResources)> resources(
      XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d)), &XRRFreeScreenResources);
  if (!resources || resources->noutput == 0) return false;
  ErrorTrap trap(*client_->connection);
  XRRChangeOutputProperty(d, resources->outputs[0], XInternAtom(d, RR_PROPERTY_RANDR_EDID, False), XA_INTEGER, 8,
                          PropModeReplace, edid.data(), static_cast<int>(edid.size()));
  return !trap.failed();
}

}  // namespace vesk_platform::x11
