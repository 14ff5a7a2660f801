#include "tests/compat/win32/BareXDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/CommandRunner.h"

extern char** environ;

namespace {

Display* asDisplay(void* display) {
    return static_cast<Display*>(display);
}

int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

const OutsideTool& xvfbServer() {
    static const OutsideTool tool{"Xvfb", "-help", "use: X [:<display>]", "the X virtual framebuffer (Xvfb)", "xvfb"};
    return tool;
}

const OutsideTool& xdotoolTool() {
    static const OutsideTool tool{"xdotool", "--version", "xdotool version", "xdotool", "xdotool"};
    return tool;
}

OutsideTool xwdTool(const std::string& display) {
    return OutsideTool{"xwd", "-display " + display + " -version", "xwd ", "xwd (the X window dump)", "x11-apps"};
}

BareXDisplay::BareXDisplay(int width, int height) {
    // The server writes the number of the display it took to the pipe once it accepts clients.
    int ready[2];
    if (pipe(ready) != 0) {
        m_error = "no pipe";
        return;
    }
    const std::string fd = std::to_string(ready[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::string arguments[] = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    char* argv[std::size(arguments) + 1];
    for (std::size_t i = 0; i < std::size(arguments); i++)
        argv[i] = arguments[i].data();
    argv[std::size(arguments)] = nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&m_server, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (failed) {
        m_server = -1;
        close(ready[0]);
        m_error = "Xvfb could not be started";
        return;
    }
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait, 1, 20000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (number.empty()) {
        m_error = "Xvfb named no display within 20 s";
        return;
    }
    const std::string name = ":" + number;
    m_display = XOpenDisplay(name.c_str());
    if (!m_display) {
        m_error = "the display " + name + " could not be opened";
        return;
    }
    m_name = name;
}

BareXDisplay::~BareXDisplay() {
    if (m_display)
        XCloseDisplay(asDisplay(m_display));
    if (m_server > 0) {
        kill(m_server, SIGTERM);
        waitpid(m_server, nullptr, 0);
    }
}

bool BareXDisplay::findWindow(const char* title, ScreenBox* place) const {
    Display* display = asDisplay(m_display);
    if (!display)
        return false;
    XSync(display, False);
    // A window may go away while it is looked at.
    auto* previous = XSetErrorHandler(ignoreXError);
    const Window root = DefaultRootWindow(display);
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    bool found = false;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; i++) {
            // The title as the window names itself (an ASCII title reads the same in any of the
            // encodings a name may be stored in).
            XTextProperty property{};
            std::string name;
            if (XGetWMName(display, children[i], &property) && property.value) {
                name.assign(reinterpret_cast<const char*>(property.value), property.nitems);
                XFree(property.value);
            }
            XWindowAttributes attributes{};
            if (name == title && XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable) {
                int x = 0, y = 0;
                Window child = 0;
                XTranslateCoordinates(display, children[i], root, 0, 0, &x, &y, &child);
                *place = ScreenBox{x, y, attributes.width, attributes.height};
                found = true;
            }
        }
        if (children)
            XFree(children);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return found;
}

bool BareXDisplay::findColour(std::uint32_t rgb, ScreenBox* box) const {
    // The screenshot in xwd's dump form: a header of big-endian 32-bit fields, the colour
    // table, then rows of pixels of the size the header names (32 bits, or 24 packed: xwd
    // writes those once a window of another visual than the screen's is shown, as a GL
    // window is; read as 32 bits they show the screen squeezed to three quarters of its
    // width), in the byte order it names.
    const CommandResult shot = runCommand("xwd -display " + m_name + " -root -silent 2>/dev/null");
    const std::string& dump = shot.output;
    auto field = [&](std::size_t index) -> std::uint32_t {
        const std::size_t at = index * 4;
        if (at + 4 > dump.size())
            return 0;
        return std::uint32_t(std::uint8_t(dump[at])) << 24 | std::uint32_t(std::uint8_t(dump[at + 1])) << 16 |
               std::uint32_t(std::uint8_t(dump[at + 2])) << 8 | std::uint32_t(std::uint8_t(dump[at + 3]));
    };
    const std::uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const std::uint32_t bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    const std::size_t start = std::size_t(headerSize) + std::size_t(colours) * 12;
    const std::size_t pixelBytes = bitsPerPixel / 8;
    if (shot.exitCode != 0 || (pixelBytes != 3 && pixelBytes != 4) || width == 0 || height == 0 ||
        std::size_t(width) * pixelBytes > bytesPerLine || start + std::size_t(bytesPerLine) * height > dump.size())
        return false;
    auto near = [](int a, int b) { return (a > b ? a - b : b - a) <= 2; };
    int left = int(width), top = int(height), right = -1, bottom = -1;
    for (int y = 0; y < int(height); y++) {
        const char* row = dump.data() + start + std::size_t(y) * bytesPerLine;
        for (int x = 0; x < int(width); x++) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(row + std::size_t(x) * pixelBytes);
            // Least significant byte first: blue, green, red; else the other way round.
            const std::size_t last = pixelBytes - 1;
            const int r = byteOrder == 0 ? p[2] : p[last - 2], g = byteOrder == 0 ? p[1] : p[last - 1],
                      b = byteOrder == 0 ? p[0] : p[last];
            if (near(r, int((rgb >> 16) & 0xFF)) && near(g, int((rgb >> 8) & 0xFF)) && near(b, int(rgb & 0xFF))) {
                left = x < left ? x : left;
                right = x > right ? x : right;
                top = y < top ? y : top;
                bottom = y > bottom ? y : bottom;
            }
        }
    }
    if (right < 0)
        return false;
    *box = ScreenBox{left, top, right - left + 1, bottom - top + 1};
    return true;
}

bool BareXDisplay::click(int x, int y) const {
    const CommandResult result = runCommand("DISPLAY=" + m_name + " xdotool mousemove --sync " + std::to_string(x) +
                                            " " + std::to_string(y) + " click 1 2>&1");
    return result.exitCode == 0;
}
