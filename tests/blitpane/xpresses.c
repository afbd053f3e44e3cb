/* SPDX-License-Identifier: MIT */
/*
 * xpresses: the input that the standard input lists, a line each, all made
 * through XTest at once, with none of xdotool's pauses:
 *	key		a press and release of the key "a"
 *	move X Y	the pointer moves to X Y (root-window coordinates)
 *	press X Y	the pointer moves to X Y, and button 1 is pressed
 *			and released there
 * It prints the number of lines it made.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

int
main(void)
{
	Display *dpy;
	KeyCode key;
	char what[8];
	int x, y, count = 0;

	if ((dpy = XOpenDisplay(NULL)) == NULL) {
		fprintf(stderr, "xpresses: cannot open the display\n");
		return 1;
	}
	key = XKeysymToKeycode(dpy, XK_a);
	while (scanf("%7s", what) == 1) {
		if (strcmp(what, "key") == 0) {
			XTestFakeKeyEvent(dpy, key, True, CurrentTime);
			XTestFakeKeyEvent(dpy, key, False, CurrentTime);
		} else if (scanf("%d %d", &x, &y) == 2) {
			XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
			if (strcmp(what, "press") == 0) {
				XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
				XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
			}
		} else {
			fprintf(stderr, "xpresses: bad line after %d\n", count);
			return 1;
		}
		count++;
	}
	XSync(dpy, False);
	XCloseDisplay(dpy);
	printf("%d\n", count);
	return 0;
}
