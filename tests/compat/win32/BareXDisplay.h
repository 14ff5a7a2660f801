// A bare X display of a test's own: Xvfb with no window manager, as a tryout on a headless
// machine has it, and what a test reads and does on it as such a user does: the windows' places,
// the screen as a screenshot (xwd) shows it, a click of the mouse (xdotool).
// Kept apart from the stand-ins' headers: the X headers define names that clash with theirs.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

#include "tests/support/OutsideTool.h"

// The virtual display's server, and the tool that clicks as a user does.
const OutsideTool& xvfbServer();
const OutsideTool& xdotoolTool();
// The screenshot tool (it tells its version only on a display: ask with that display's name).
OutsideTool xwdTool(const std::string& display);

struct ScreenBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

class BareXDisplay {
public:
    // Starts Xvfb on a free display with one screen of the size (24 bits).
    BareXDisplay(int width, int height);
    // Ends the server (and with it every client still on it).
    ~BareXDisplay();
    BareXDisplay(const BareXDisplay&) = delete;
    BareXDisplay& operator=(const BareXDisplay&) = delete;

    // ":N" once the server runs, else empty (and error() says why).
    const std::string& name() const { return m_name; }
    const std::string& error() const { return m_error; }

    // The place on the screen of the shown top-level window of that title; false when none shows.
    bool findWindow(const char* title, ScreenBox* place) const;
    // The smallest box around the pixels of a colour (0xRRGGBB, each channel within 2) in a
    // screenshot of the whole screen (xwd); false when no pixel has it, or no shot was taken.
    bool findColour(std::uint32_t rgb, ScreenBox* box) const;
    // The first mouse button pressed and released at a point of the screen, through the server's
    // input as a user's hand would (xdotool); false when the tool failed.
    bool click(int x, int y) const;

private:
    pid_t m_server = -1;
    std::string m_name;
    std::string m_error;
    void* m_display = nullptr;  // the test's own connection (Display*)
};
