/* Keystroke to glyph, measured from outside the program: a key is sent with
 * XTEST and timed to the first DAMAGE report that covers the glyph it typed.
 * Which part of the window is the glyph is learnt afterwards, from the
 * pixels that differ between a capture before the key and one after the
 * window has settled; a report narrower than NARROW pixels (the blinking
 * cursor) does not count.
 *
 * usage: keylatency type WINDOW LETTERS PACE_MS
 *   Types each lower-case letter in turn into WINDOW (which has the
 *   keyboard focus), one every PACE_MS milliseconds on average (jittered by
 *   a third, as a person types) and never before the window has settled.
 *   Prints one line per key: the latency in milliseconds, or "-1" when no
 *   glyph appeared.
 * usage: keylatency paste WINDOW FILE
 *   Owns the clipboard with FILE's UTF-8 text, presses Ctrl+V in WINDOW and
 *   serves the paste; returns once the window has taken the text and
 *   settled. The text must fit one X request (about 256 KB). */

#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define NARROW 9
#define QUIET_MS 60.0
#define TIMEOUT_MS 5000.0
#define MAX_REPORTS 4096

struct report {
    double at;
    XRectangle area;
};

static Display *dpy;
static Window win;
static int damage_base;

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int ignore_error(Display *d, XErrorEvent *ev)
{
    (void)d;
    (void)ev;
    return 0;
}

static void wait_x(double ms)
{
    if (XPending(dpy) || ms <= 0)
        return;
    struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
    poll(&pfd, 1, (int)(ms + 0.999));
}

static void press(KeySym sym, int down)
{
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down, CurrentTime);
}

static void key(KeySym sym, KeySym modifier)
{
    if (modifier)
        press(modifier, True);
    press(sym, True);
    press(sym, False);
    if (modifier)
        press(modifier, False);
    XFlush(dpy);
}

/* Collects damage reports until the window has been quiet for QUIET_MS
 * after a report wider than the cursor, or for settle_ms in all. */
static int collect(struct report *reports, double since, double settle_ms)
{
    int n = 0;
    double last = -1;
    for (;;) {
        double t = now_ms();
        if (t - since > TIMEOUT_MS || (last >= 0 && t - last > QUIET_MS && t - since > settle_ms))
            return n;
        wait_x(5);
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type != damage_base + XDamageNotify)
                continue;
            XDamageNotifyEvent *damage = (XDamageNotifyEvent *)&ev;
            if (n < MAX_REPORTS) {
                reports[n].at = now_ms();
                reports[n].area = damage->area;
                ++n;
            }
            if (damage->area.width >= NARROW)
                last = now_ms();
        }
    }
}

static void drain(void)
{
    XSync(dpy, False);
    while (XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
    }
}

static XImage *capture(int w, int h)
{
    return XGetImage(dpy, win, 0, 0, w, h, AllPlanes, ZPixmap);
}

/* The box around the pixels that differ; 0 when none does. */
static int changed(XImage *a, XImage *b, XRectangle *box)
{
    int x0 = a->width, y0 = a->height, x1 = -1, y1 = -1;
    for (int y = 0; y < a->height; ++y) {
        for (int x = 0; x < a->width; ++x) {
            if (XGetPixel(a, x, y) == XGetPixel(b, x, y))
                continue;
            if (x < x0) x0 = x;
            if (x > x1) x1 = x;
            if (y < y0) y0 = y;
            if (y > y1) y1 = y;
        }
    }
    if (x1 < 0)
        return 0;
    box->x = x0;
    box->y = y0;
    box->width = x1 - x0 + 1;
    box->height = y1 - y0 + 1;
    return 1;
}

static int overlaps(XRectangle a, XRectangle b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

static int type_letters(const char *letters, double pace)
{
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, win, &attrs))
        return 1;
    static struct report reports[MAX_REPORTS];
    srand(7);
    XImage *before = capture(attrs.width, attrs.height);
    for (const char *c = letters; *c; ++c) {
        double gap = pace * (2.0 / 3 + (rand() % 1000) / 1500.0);
        drain();
        double sent = now_ms();
        key(XStringToKeysym((char[]){*c, 0}), 0);
        int n = collect(reports, sent, gap);
        XImage *after = capture(attrs.width, attrs.height);
        XRectangle glyph;
        double latency = -1;
        if (before && after && changed(before, after, &glyph)) {
            for (int i = 0; i < n && latency < 0; ++i) {
                if (reports[i].area.width >= NARROW && overlaps(reports[i].area, glyph))
                    latency = reports[i].at - sent;
            }
        }
        printf("%.3f\n", latency);
        fflush(stdout);
        if (before)
            XDestroyImage(before);
        before = after;
    }
    if (before)
        XDestroyImage(before);
    return 0;
}

static char *read_file(const char *path, long *size)
{
    FILE *file = fopen(path, "rb");
    if (!file)
        return NULL;
    fseek(file, 0, SEEK_END);
    *size = ftell(file);
    rewind(file);
    char *bytes = malloc(*size + 1);
    if (bytes && fread(bytes, 1, *size, file) != (size_t)*size) {
        free(bytes);
        bytes = NULL;
    }
    fclose(file);
    return bytes;
}

/* Answers one selection request; returns 1 when it handed over the text. */
static int serve(XSelectionRequestEvent *req, const char *text, long size, Atom utf8, Atom targets)
{
    XSelectionEvent reply = {SelectionNotify, 0, True, req->display, req->requestor, req->selection,
                             req->target, None, req->time};
    Atom property = req->property ? req->property : req->target;
    int gave = 0;
    if (req->target == targets) {
        Atom offered[] = {targets, utf8};
        XChangeProperty(dpy, req->requestor, property, XA_ATOM, 32, PropModeReplace,
                        (unsigned char *)offered, 2);
        reply.property = property;
    } else if (req->target == utf8) {
        XChangeProperty(dpy, req->requestor, property, utf8, 8, PropModeReplace,
                        (const unsigned char *)text, (int)size);
        reply.property = property;
        gave = 1;
    }
    XSendEvent(dpy, req->requestor, False, 0, (XEvent *)&reply);
    XFlush(dpy);
    return gave;
}

static int paste(const char *path)
{
    long size = 0;
    char *text = read_file(path, &size);
    if (!text || size > (long)XMaxRequestSize(dpy) * 4 - 1024) {
        fprintf(stderr, "keylatency: cannot paste %s\n", path);
        return 1;
    }
    Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom targets = XInternAtom(dpy, "TARGETS", False);
    Window owner = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy, clipboard, owner, CurrentTime);
    if (XGetSelectionOwner(dpy, clipboard) != owner)
        return 1;
    key(XK_v, XK_Control_L);
    double start = now_ms();
    int served = 0;
    while (!served && now_ms() - start < TIMEOUT_MS) {
        wait_x(10);
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == SelectionRequest)
                served |= serve(&ev.xselectionrequest, text, size, utf8, targets);
        }
    }
    static struct report reports[MAX_REPORTS];
    collect(reports, now_ms(), 500);
    XSetSelectionOwner(dpy, clipboard, None, CurrentTime);
    XSync(dpy, False);
    free(text);
    if (!served)
        fprintf(stderr, "keylatency: the window never asked for the text\n");
    return !served;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: keylatency type WINDOW LETTERS PACE_MS | paste WINDOW FILE\n");
        return 2;
    }
    dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "keylatency: cannot open display\n");
        return 2;
    }
    XSetErrorHandler(ignore_error);
    int error_base, major, minor;
    if (!XDamageQueryExtension(dpy, &damage_base, &error_base)
        || !XTestQueryExtension(dpy, &error_base, &error_base, &major, &minor)) {
        fprintf(stderr, "keylatency: the X server lacks DAMAGE or XTEST\n");
        return 2;
    }
    win = (Window)strtoul(argv[2], NULL, 0);
    XDamageCreate(dpy, win, XDamageReportRawRectangles);
    XSync(dpy, False);
    int status;
    if (strcmp(argv[1], "type") == 0 && argc == 5)
        status = type_letters(argv[3], atof(argv[4]));
    else if (strcmp(argv[1], "paste") == 0)
        status = paste(argv[3]);
    else
        status = 2;
    XCloseDisplay(dpy);
    return status;
}
