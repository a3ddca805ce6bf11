/* The screen as the user sees it, for bench/launch.sh.
 *   screenwatch capture FILE            the root window's pixels into FILE
 *   screenwatch wait FILE TIMEOUT_MS    watches from now: prints "<mapped ns> <settled ns>", the
 *                                       wall-clock times at which the first top-level window was
 *                                       mapped and at which the screen first showed FILE's
 *                                       picture (0 when it did not within the time)
 * Pixels are compared in the box where FILE differs from the empty screen, less the window's
 * caption, whose look follows the focus and the icon's animation rather than the page; a clock in
 * the window's status bar may differ, so 99.8 % of that box must be equal.
 *   screenwatch steady FILE X Y W H TIMEOUT_MS HOLD_MS [BAD.ppm [UNTIL]]
 *                                       watches the page area (the box X Y W H of the screen) from
 *                                       now: once it first shows FILE's pixels there, every frame
 *                                       read for HOLD_MS must show exactly them; prints "<first ns>
 *                                       <frames read> <frames that differed> <most pixels differing
 *                                       in one frame>" (first 0 when the page never came), keeps
 *                                       the first differing frame in BAD.ppm and, given UNTIL,
 *                                       watches on until a file of that name exists */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static XImage* grab(Display* d, int w, int h) {
    return XGetImage(d, DefaultRootWindow(d), 0, 0, w, h, AllPlanes, ZPixmap);
}

static long long differing(const XImage* image, const char* reference, size_t stride, int left,
                           int top) {
    long long count = 0;
    for (int y = 0; y < image->height; ++y) {
        const char* a = image->data + (size_t)y * (size_t)image->bytes_per_line;
        const char* b = reference + (size_t)(top + y) * stride + (size_t)left * 4;
        for (int x = 0; x < image->width; ++x)
            if (memcmp(a + x * 4, b + x * 4, 3) != 0) ++count;
    }
    return count;
}

static void keep_ppm(const XImage* image, const char* path) {
    FILE* out = fopen(path, "wb");
    if (!out) return;
    fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const unsigned char* p = (const unsigned char*)image->data +
                                     (size_t)y * (size_t)image->bytes_per_line + x * 4;
            const unsigned char rgb[3] = {p[2], p[1], p[0]};
            fwrite(rgb, 1, 3, out);
        }
    fclose(out);
}

static int steady(Display* d, int w, int h, int argc, char** argv) {
    if (argc < 9) return 2;
    const int left = atoi(argv[3]), top = atoi(argv[4]), width = atoi(argv[5]),
              height = atoi(argv[6]);
    if (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > w || top + height > h)
        return 2;
    const long long deadline = now_ns() + atoll(argv[7]) * 1000000LL;
    const long long hold = atoll(argv[8]) * 1000000LL;
    const char* bad_path = argc > 9 && argv[9][0] ? argv[9] : NULL;
    const char* until = argc > 10 ? argv[10] : NULL;
    XImage* screen = grab(d, w, h);
    if (!screen) return 1;
    const size_t stride = (size_t)screen->bytes_per_line, size = stride * h;
    XDestroyImage(screen);
    char* reference = malloc(size);
    FILE* in = fopen(argv[2], "rb");
    if (!reference || !in || fread(reference, 1, size, in) != size) return 1;
    fclose(in);
    long long first = 0, frames = 0, bad = 0, worst = 0, last = 0;
    for (long long now = now_ns();
         first ? now < first + hold || (until && access(until, F_OK) != 0) : now < deadline;
         now = now_ns()) {
        XImage* image = XGetImage(d, DefaultRootWindow(d), left, top, (unsigned)width,
                                  (unsigned)height, AllPlanes, ZPixmap);
        const long long at = now_ns();
        if (!image) continue;
        const long long count = differing(image, reference, stride, left, top);
        if (!first && count == 0) first = at;
        if (first) {
            // Each change between the page and anything else, on standard error.
            if ((count > 0) != (last > 0))
                fprintf(stderr, "%lld %s %lld\n", at, count > 0 ? "differs" : "page", count);
            last = count;
            ++frames;
            if (count > 0) {
                if (!bad && bad_path) keep_ppm(image, bad_path);
                ++bad;
            }
            if (count > worst) worst = count;
        }
        XDestroyImage(image);
    }
    printf("%lld %lld %lld %lld\n", first, frames, bad, worst);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    Display* d = XOpenDisplay(NULL);
    if (!d) return 2;
    const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
    if (strcmp(argv[1], "capture") == 0) {
        XImage* image = grab(d, w, h);
        FILE* out = fopen(argv[2], "wb");
        if (!image || !out) return 1;
        fwrite(image->data, 1, (size_t)image->bytes_per_line * h, out);
        fclose(out);
        return 0;
    }
    if (strcmp(argv[1], "steady") == 0) return steady(d, w, h, argc, argv);
    if (strcmp(argv[1], "wait") != 0 || argc < 4) return 2;
    const long long deadline = now_ns() + atoll(argv[3]) * 1000000LL;
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    XImage* empty = grab(d, w, h);
    if (!empty) return 1;
    const size_t stride = (size_t)empty->bytes_per_line, size = stride * h;
    char* reference = malloc(size);
    FILE* in = fopen(argv[2], "rb");
    if (!in || fread(reference, 1, size, in) != size) return 1;
    fclose(in);
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (memcmp(reference + y * stride + x * 4, empty->data + y * stride + x * 4, 4) != 0) {
                if (x < left) left = x;
                if (x > right) right = x;
                if (y < top) top = y;
                if (y > bottom) bottom = y;
            }
    if (right < 0) return 1;
    const int caption = 24;
    if (bottom - top > 2 * caption) top += caption;
    const long long area = (long long)(right - left + 1) * (bottom - top + 1);
    long long mapped = 0, settled = 0;
    while (now_ns() < deadline && !settled) {
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == MapNotify && !mapped && !event.xmap.override_redirect)
                mapped = now_ns();
        }
        // Only the box is read back: a whole screen takes the server long enough to blur the
        // times measured.
        XImage* image = XGetImage(d, DefaultRootWindow(d), left, top, (unsigned)(right - left + 1),
                                  (unsigned)(bottom - top + 1), AllPlanes, ZPixmap);
        const long long at = now_ns();
        if (!image) continue;
        long long same = 0;
        for (int y = top; y <= bottom; ++y) {
            const char* a = image->data + (size_t)(y - top) * (size_t)image->bytes_per_line;
            const char* b = reference + y * stride + left * 4;
            for (int x = 0; x <= right - left; ++x)
                if (memcmp(a + x * 4, b + x * 4, 3) == 0) ++same;
        }
        XDestroyImage(image);
        if (same * 1000 >= area * 998) settled = at;
    }
    printf("%lld %lld\n", mapped, settled);
    return 0;
}
