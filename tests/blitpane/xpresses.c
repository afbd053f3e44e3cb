/* SPDX-License-Identifier: MIT */
/*
 * xpresses: a key press, then a press and release of button 1 at each place
 * read from the standard input ("X Y" a line, root-window coordinates),
 * all made through XTest at once, with none of xdotool's pauses.
 */
#include <stdio.h>
#include <stdlib.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

int
main(void)
{
	Display *dpy;
	KeyCode key;
	int x, y, count = 0;

	if ((dpy = XOpenDisplay(NULL)) == NULL) {
		fprintf(stderr, "xpresses: cannot open the display\n");
		return 1;
	}
	key = XKeysymToKeycode(dpy, XK_a);
	XTestFakeKeyEvent(dpy, key, True, CurrentTime);
	XTestFakeKeyEvent(dpy, key, False, CurrentTime);
	while (scanf("%d %d", &x, &y) == 2) {
		XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
		XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
		XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
		count++;
	}
	XSync(dpy, False);
	XCloseDisplay(dpy);
	printf("%d\n", count);
	return 0;
}
