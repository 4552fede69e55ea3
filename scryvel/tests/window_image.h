// A top-level window's pixels read back from a test X server, and written out
// as a PNG file (for the README's screenshots).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>

class WindowImage {
public:
    WindowImage(Display* d, Window w) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, w, &a)) {
            width = a.width;
            height = a.height;
            img_ =
                XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
        }
    }
    ~WindowImage() {
        if (img_ != nullptr) XDestroyImage(img_);
    }
    WindowImage(const WindowImage&) = delete;
    WindowImage& operator=(const WindowImage&) = delete;

    bool ok() const { return img_ != nullptr; }
    std::uint32_t at(int x, int y) const { return static_cast<std::uint32_t>(XGetPixel(img_, x, y) & 0xFFFFFF); }
    // Pixels of row y that `pred` accepts.
    template <typename Pred>
    int count_row(int y, Pred pred) const {
        int n = 0;
        for (int x = 0; x < width; ++x) n += pred(at(x, y)) ? 1 : 0;
        return n;
    }
    // Lengths of the runs of `colour` down column x, top to bottom.
    template <typename Out>
    void runs_in_column(int x, std::uint32_t colour, Out out) const {
        int run = 0;
        for (int y = 0; y < height; ++y) {
            if (at(x, y) == colour) {
                ++run;
            } else if (run > 0) {
                out(y - run, run);
                run = 0;
            }
        }
        if (run > 0) out(height - run, run);
    }
    // Writes the image as an RGB PNG; false when the file cannot be written.
    bool write_png(const std::string& path) const;

    int width = 0;
    int height = 0;

private:
    XImage* img_ = nullptr;
};
