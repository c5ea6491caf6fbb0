// A private X display for the tests of what shows on a real screen: an Xvfb server of the
// test's own on a display number it picks itself, a connection to it, and the few requests
// the tests make of it (a window's pixels, a window manager's close request).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

class TXvfbDisplay {
 public:
  // Starts "Xvfb -displayfd" with one screen of Width x Height at 24 bits and Extra (more
  // arguments, such as "-extension MIT-SHM" to switch one off); Name() is empty when it
  // could not start.
  explicit TXvfbDisplay(int Width = 640, int Height = 480, const std::vector<std::string>& Extra = {}) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    FPid = fork();
    if (FPid == 0) {
      if (ready[1] == 3)
        fcntl(3, F_SETFD, 0);
      else
        dup2(ready[1], 3);
      int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      const std::string screen = std::to_string(Width) + "x" + std::to_string(Height) + "x24";
      std::vector<const char*> argv{"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset"};
      for (const std::string& a : Extra) argv.push_back(a.c_str());
      argv.push_back(nullptr);
      execvp("Xvfb", const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    close(ready[1]);
    // Xvfb writes the display number once it takes connections, or ends without a word.
    std::string number;
    char c;
    while (FPid > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) return;
    FName = ":" + number;
    FConnection = xcb_connect(FName.c_str(), nullptr);
    if (xcb_connection_has_error(FConnection)) FName.clear();
  }
  ~TXvfbDisplay() {
    if (FConnection) xcb_disconnect(FConnection);
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
  }
  TXvfbDisplay(const TXvfbDisplay&) = delete;
  TXvfbDisplay& operator=(const TXvfbDisplay&) = delete;

  const std::string& Name() const { return FName; }
  xcb_connection_t* Connection() const { return FConnection; }
  xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root; }

  // The window's pixels as the server has them, 0x00RRGGBB row by row; empty when it has no
  // such window or it is not viewable.
  std::vector<uint32_t> Pixels(xcb_window_t Window, int Width, int Height) const {
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        FConnection,
        xcb_get_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, Window, 0, 0, static_cast<uint16_t>(Width),
                      static_cast<uint16_t>(Height), ~0u),
        nullptr);
    std::vector<uint32_t> out;
    if (r && xcb_get_image_data_length(r) == Width * Height * 4) {
      const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(r));
      out.assign(data, data + size_t(Width) * Height);
      for (uint32_t& p : out) p &= 0xFFFFFF;
    }
    free(r);
    return out;
  }

  // What a window manager sends when the person closes the window.
  void RequestClose(xcb_window_t Window) const {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = Window;
    e.type = Atom("WM_PROTOCOLS");
    e.data.data32[0] = Atom("WM_DELETE_WINDOW");
    xcb_send_event(FConnection, 0, Window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(FConnection);
  }

  xcb_atom_t Atom(const char* Name) const {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        FConnection, xcb_intern_atom(FConnection, 0, static_cast<uint16_t>(std::strlen(Name)), Name), nullptr);
    xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
  }

 private:
  pid_t FPid = -1;
  std::string FName;
  xcb_connection_t* FConnection = nullptr;
};

// A program's standard output read line by line as it comes; a line that does not come
// within the wait ends the read instead of the test hanging.
class TLineReader {
 public:
  explicit TLineReader(FILE* Stream) : FFd(fileno(Stream)) {}

  // Reads until a line starting with Prefix; answers it, or empty at the end of the output
  // or after WaitMs without a byte. Every line read is kept in All.
  std::string Until(const std::string& Prefix, int WaitMs = 30000) {
    for (;;) {
      size_t end;
      while ((end = FPending.find('\n')) != std::string::npos) {
        std::string line = FPending.substr(0, end);
        FPending.erase(0, end + 1);
        All += line + "\n";
        if (line.rfind(Prefix, 0) == 0) return line;
      }
      pollfd p{FFd, POLLIN, 0};
      if (poll(&p, 1, WaitMs) <= 0) return {};
      char buffer[4096];
      ssize_t n = read(FFd, buffer, sizeof buffer);
      if (n <= 0) return {};
      FPending.append(buffer, static_cast<size_t>(n));
    }
  }

  std::string All;

 private:
  int FFd;
  std::string FPending;
};
