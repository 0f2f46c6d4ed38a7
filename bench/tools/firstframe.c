/* Starts a program and reports, in milliseconds from just before its exec,
 * when its first large top-level window was mapped and when that window was
 * first painted: the first moment at which no sample point shows the black
 * of the empty screen beneath it any more. With no compositor an unpainted
 * window shows what lies under it. The points are checked whenever the
 * program draws into the window, which the X DAMAGE extension reports, so
 * that no polling loads the X server while the program starts.
 *
 * usage: firstframe X,Y[;X,Y...] program [args...]
 * Sample points are relative to the window's top-left corner; a negative
 * coordinate counts from the right or bottom edge.
 * Prints "map_ms paint_ms cpu_ms", cpu_ms being the CPU time all the
 * program's threads had used when the frame was seen, and ends the program
 * with SIGTERM. */

#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define MAX_POINTS 16
#define TIMEOUT_MS 30000.0
#define DAMAGE_REPORT_RAW_RECTANGLES 0

/* libXdamage is called through dlopen: its headers are rarely installed
 * where its library is, and only these two calls are needed. */
typedef Bool (*DamageQueryFn)(Display *, int *, int *);
typedef XID (*DamageCreateFn)(Display *, Drawable, int);

struct points {
    int n;
    int x[MAX_POINTS];
    int y[MAX_POINTS];
};

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int ignore_error(Display *dpy, XErrorEvent *ev)
{
    (void)dpy;
    (void)ev;
    return 0;
}

static int parse_points(const char *text, struct points *pts)
{
    const char *p = text;
    pts->n = 0;
    while (*p && pts->n < MAX_POINTS) {
        int used = 0;
        if (sscanf(p, "%d,%d%n", &pts->x[pts->n], &pts->y[pts->n], &used) != 2)
            break;
        ++pts->n;
        p += used;
        if (*p == ';')
            ++p;
    }
    return pts->n;
}

static int painted(Display *dpy, Window win, int w, int h, const struct points *pts)
{
    for (int i = 0; i < pts->n; ++i) {
        int x = pts->x[i] < 0 ? w + pts->x[i] : pts->x[i];
        int y = pts->y[i] < 0 ? h + pts->y[i] : pts->y[i];
        XImage *img = XGetImage(dpy, win, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!img)
            return 0;
        unsigned long pixel = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        if ((pixel & 0xffffff) == 0)
            return 0;
    }
    return 1;
}

/* CPU milliseconds of all threads of pid so far (scheduler run time). */
static double cpu_ms(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
    DIR *dir = opendir(path);
    if (!dir)
        return -1;
    double total = 0;
    struct dirent *entry;
    while ((entry = readdir(dir)) != NULL) {
        if (entry->d_name[0] == '.')
            continue;
        char stat_path[300];
        snprintf(stat_path, sizeof stat_path, "%s/%s/schedstat", path, entry->d_name);
        FILE *file = fopen(stat_path, "r");
        unsigned long long ns = 0;
        if (file && fscanf(file, "%llu", &ns) == 1)
            total += ns / 1e6;
        if (file)
            fclose(file);
    }
    closedir(dir);
    return total;
}

static void stop(pid_t child)
{
    kill(child, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(child, NULL, WNOHANG) == child)
            return;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
}

/* Waits up to ms for X events; 0 when the child has ended meanwhile. */
static int wait_events(Display *dpy, pid_t child, int ms)
{
    if (XPending(dpy))
        return 1;
    struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
    poll(&pfd, 1, ms);
    return waitpid(child, NULL, WNOHANG) != child;
}

/* The event type of a damage report, or -1 without the extension. */
static int damage_event(Display *dpy, DamageCreateFn *create)
{
    void *lib = dlopen("libXdamage.so.1", RTLD_NOW);
    if (!lib)
        return -1;
    DamageQueryFn query = (DamageQueryFn)dlsym(lib, "XDamageQueryExtension");
    *create = (DamageCreateFn)dlsym(lib, "XDamageCreate");
    int event_base = 0, error_base = 0;
    if (!query || !*create || !query(dpy, &event_base, &error_base))
        return -1;
    return event_base; /* XDamageNotify is event 0 of the extension */
}

int main(int argc, char **argv)
{
    struct points pts;
    if (argc < 3) {
        fprintf(stderr, "usage: firstframe X,Y[;X,Y...] program [args...]\n");
        return 2;
    }
    if (parse_points(argv[1], &pts) == 0) {
        fprintf(stderr, "firstframe: no sample points in '%s'\n", argv[1]);
        return 2;
    }
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "firstframe: cannot open display\n");
        return 2;
    }
    XSetErrorHandler(ignore_error);
    DamageCreateFn damage_create = NULL;
    int damage_notify = damage_event(dpy, &damage_create);
    if (damage_notify < 0)
        fprintf(stderr, "firstframe: no DAMAGE extension, polling instead\n");
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);

    double start = now_ms();
    pid_t child = fork();
    if (child == 0) {
        close(ConnectionNumber(dpy));
        execvp(argv[2], argv + 2);
        fprintf(stderr, "firstframe: cannot run %s: %s\n", argv[2], strerror(errno));
        _exit(127);
    }

    Window win = 0;
    int w = 0, h = 0;
    double mapped = -1, shown = -1, used = -1;
    while (win == 0 && now_ms() - start < TIMEOUT_MS) {
        if (!wait_events(dpy, child, 5)) {
            fprintf(stderr, "firstframe: the program ended before mapping a window\n");
            return 1;
        }
        while (win == 0 && XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type != MapNotify || ev.xmap.override_redirect)
                continue;
            XWindowAttributes attrs;
            if (!XGetWindowAttributes(dpy, ev.xmap.window, &attrs) || attrs.width < 400)
                continue;
            mapped = now_ms() - start;
            win = ev.xmap.window;
            w = attrs.width;
            h = attrs.height;
        }
    }
    if (win != 0 && damage_notify >= 0) {
        damage_create(dpy, win, DAMAGE_REPORT_RAW_RECTANGLES);
        XSync(dpy, False);
    }
    /* Drawing may have come before the damage object: look once at once. */
    int check = win != 0;
    while (win != 0 && now_ms() - start < TIMEOUT_MS) {
        if (check && painted(dpy, win, w, h, &pts)) {
            shown = now_ms() - start;
            used = cpu_ms(child);
            break;
        }
        check = damage_notify < 0;
        if (!wait_events(dpy, child, damage_notify < 0 ? 1 : 5))
            break;
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == damage_notify)
                check = 1;
        }
    }
    if (waitpid(child, NULL, WNOHANG) != child)
        stop(child);
    XCloseDisplay(dpy);
    if (shown < 0) {
        fprintf(stderr, "firstframe: no painted window within %.0f ms\n", TIMEOUT_MS);
        return 1;
    }
    printf("%.2f %.2f %.2f\n", mapped, shown, used);
    return 0;
}
