// x_watch_main.cpp -- a tiny X client for the window tests: what the X server sees of a
// program's windows, which no screenshot shows.
//
//   x_watch maps SECONDS       every top-level window mapped in that time, one line each,
//                              "map WxH+X+Y" with the geometry the window had when it was
//                              mapped (followed from its CreateNotify and ConfigureNotify),
//                              and "destroy" for each top-level window destroyed
//   x_watch damage WINDOW SECONDS
//                              "damage N": how many times the window's contents were drawn
//                              in that time (its DAMAGE reports, one per drawing request)
// It prints "ready" once it listens, so a test can start the program under watch after it.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};

std::chrono::steady_clock::time_point Deadline(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(seconds));
}

// Waits for the next event until the deadline; false when it passed first.
bool NextEvent(Display *dpy, std::chrono::steady_clock::time_point until, XEvent *ev) {
    for (;;) {
        if (XPending(dpy) > 0) {
            XNextEvent(dpy, ev);
            return true;
        }
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        const long us =
            static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(left).count());
        const int fd = ConnectionNumber(dpy);
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval tv = {us / 1000000, us % 1000000};
        select(fd + 1, &set, nullptr, nullptr, &tv);
    }
}

int Maps(Display *dpy, double seconds) {
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);
    std::printf("ready\n");
    std::fflush(stdout);
    std::map<Window, Geometry> known;
    const auto until = Deadline(seconds);
    XEvent ev;
    while (NextEvent(dpy, until, &ev)) {
        switch (ev.type) {
            case CreateNotify:
                known[ev.xcreatewindow.window] = {ev.xcreatewindow.x, ev.xcreatewindow.y,
                                                  ev.xcreatewindow.width, ev.xcreatewindow.height};
                break;
            case ConfigureNotify:
                known[ev.xconfigure.window] = {ev.xconfigure.x, ev.xconfigure.y,
                                               ev.xconfigure.width, ev.xconfigure.height};
                break;
            case MapNotify: {
                const Geometry &g = known[ev.xmap.window];
                std::printf("map %dx%d+%d+%d\n", g.w, g.h, g.x, g.y);
                break;
            }
            case DestroyNotify:
                std::printf("destroy\n");
                break;
            default:
                break;
        }
        std::fflush(stdout);
    }
    return 0;
}

int CountDamage(Display *dpy, Window win, double seconds) {
    int event = 0, error = 0;
    if (!XDamageQueryExtension(dpy, &event, &error)) {
        std::fprintf(stderr, "x_watch: the X server has no DAMAGE extension\n");
        return 1;
    }
    XDamageCreate(dpy, win, XDamageReportRawRectangles);
    XSync(dpy, False);
    std::printf("ready\n");
    std::fflush(stdout);
    long count = 0;
    const auto until = Deadline(seconds);
    XEvent ev;
    while (NextEvent(dpy, until, &ev))
        if (ev.type == event + XDamageNotify) ++count;
    std::printf("damage %ld\n", count);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "x_watch: cannot open the display\n");
        return 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "maps") == 0) return Maps(dpy, std::atof(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "damage") == 0)
        return CountDamage(dpy, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)),
                           std::atof(argv[3]));
    std::fprintf(stderr, "usage: x_watch maps SECONDS | x_watch damage WINDOW SECONDS\n");
    return 2;
}
