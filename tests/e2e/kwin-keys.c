/* Real key events for a test under KWin, through its fake-input protocol
 * (org_kde_kwin_fake_input), which KWin 5.27 offers in place of a virtual
 * keyboard.
 *
 *   kwin-keys LAYOUTS        e.g. "us,ru", the layouts KWin was given
 *
 * Each line read is one chord: keysym names (xkbcommon's, "Control_L",
 * "End", "U0444" for a character), pressed in order and released in
 * reverse; a key found on a shifted level is pressed with Shift. A "+" in
 * front marks a chord that goes on typing the text of the one before. "ok" is
 * written once KWin has taken the chord. One connection stays for the whole
 * session: KWin's fake keyboard, like a real one, then never goes away. */

#define _POSIX_C_SOURCE 200809L

#include "fake-input-client-protocol.h"

#include <linux/input-event-codes.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

static struct org_kde_kwin_fake_input *fake_input;

static void global(void *data, struct wl_registry *registry, uint32_t name,
                   const char *interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = { global, global_remove };

/* The same keysym, or one that stands for the same character. */
static int same_keysym(xkb_keysym_t a, xkb_keysym_t b)
{
    uint32_t character = xkb_keysym_to_utf32(a);
    return a == b || (character != 0 && character == xkb_keysym_to_utf32(b));
}

struct place {
    xkb_keycode_t key;
    int shifted;
};

/* The key and level of the first layout that has the keysym. */
static int find_key(struct xkb_keymap *keymap, xkb_keysym_t wanted, struct place *found)
{
    for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts(keymap); ++layout) {
        for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap);
             key <= xkb_keymap_max_keycode(keymap); ++key) {
            for (xkb_level_index_t level = 0;
                 level < 2 && level < xkb_keymap_num_levels_for_key(keymap, key, layout); ++level) {
                const xkb_keysym_t *syms;
                int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms);
                if (count == 1 && same_keysym(syms[0], wanted)) {
                    found->key = key;
                    found->shifted = level == 1;
                    return 1;
                }
            }
        }
    }
    return 0;
}

static void send_key(xkb_keycode_t key, int pressed)
{
    /* xkb keycodes are evdev's plus 8. */
    org_kde_kwin_fake_input_keyboard_key(fake_input, key - 8, pressed);
}

/* Presses and releases one chord; 0 when a name is unknown. */
static int chord(struct xkb_keymap *keymap, char *line)
{
    struct place places[16];
    int count = 0, shifted = 0, has_shift = 0;
    for (char *name = strtok(line, " \n"); name; name = strtok(NULL, " \n")) {
        xkb_keysym_t keysym = xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS);
        if (count == 16 || keysym == XKB_KEY_NoSymbol
            || !find_key(keymap, keysym, &places[count])) {
            fprintf(stderr, "kwin-keys: no key for %s\n", name);
            return 0;
        }
        shifted |= places[count].shifted;
        has_shift |= places[count].key == KEY_LEFTSHIFT + 8;
        ++count;
    }
    int add_shift = shifted && !has_shift;
    if (add_shift)
        send_key(KEY_LEFTSHIFT + 8, 1);
    for (int i = 0; i < count; ++i)
        send_key(places[i].key, 1);
    for (int i = count - 1; i >= 0; --i)
        send_key(places[i].key, 0);
    if (add_shift)
        send_key(KEY_LEFTSHIFT + 8, 0);
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: kwin-keys LAYOUTS\n");
        return 2;
    }
    struct xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    struct xkb_rule_names names = { .rules = "evdev", .layout = argv[1] };
    struct xkb_keymap *keymap = context
        ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : NULL;
    if (!keymap) {
        fprintf(stderr, "kwin-keys: no keymap for %s\n", argv[1]);
        return 1;
    }
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "kwin-keys: no Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!fake_input) {
        fprintf(stderr, "kwin-keys: the compositor offers no org_kde_kwin_fake_input 4\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "kwin-keys", "end-to-end tests");
    if (wl_display_roundtrip(display) < 0)
        return 1;
    setvbuf(stdout, NULL, _IOLBF, 0);
    printf("ready\n");

    char line[1024];
    while (fgets(line, sizeof line, stdin)) {
        /* KWin gives the keyboard back to a window whose popup closed only
         * at the next key, and Qt takes that focus only after a round trip
         * of its own: a lone Shift first, so that the chord finds the
         * window focused. */
        /* A chord that goes on typing a text ("+" in front) needs none:
         * the one before it found the window focused. */
        const int goes_on = line[0] == '+';
        if (!goes_on) {
            send_key(KEY_LEFTSHIFT + 8, 1);
            send_key(KEY_LEFTSHIFT + 8, 0);
            if (wl_display_roundtrip(display) < 0)
                return 1;
            nanosleep(&(struct timespec){ .tv_nsec = 20 * 1000 * 1000 }, NULL);
        }
        if (!chord(keymap, line + goes_on) || wl_display_roundtrip(display) < 0)
            return 1;
        printf("ok\n");
    }
    wl_display_disconnect(display);
    return 0;
}
