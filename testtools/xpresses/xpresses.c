/* SPDX-License-Identifier: MIT */
/*
 * xpresses: the input that the standard input lists, a line each, all made
 * through XTest at once, with none of xdotool's pauses:
 *	key		a press and release of the key "a"
 *	move X Y	the pointer moves to X Y (root-window coordinates)
 *	press X Y	the pointer moves to X Y, and button 1 is pressed
 *			and released there
 *	pace US		each line after this one is made US microseconds
 *			after the one before, as hardware makes input
 * It prints the number of lines it made.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

/* Sends what is made so far, then waits until the next line is due. */
static void KeepPace(Display *dpy, long pace, struct timespec *due)
{
	XFlush(dpy);
	/* In whole seconds and the rest: a long may be 32 bits. */
	due->tv_sec += pace / 1000000;
	due->tv_nsec += pace % 1000000 * 1000;
	if (due->tv_nsec >= 1000000000) {
		due->tv_nsec -= 1000000000;
		due->tv_sec++;
	}
	clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, due, NULL);
}

int main(void)
{
	Display *dpy;
	KeyCode key;
	char what[8];
	int x, y, count = 0;
	long pace = 0;
	struct timespec due;

	if ((dpy = XOpenDisplay(NULL)) == NULL) {
		fprintf(stderr, "xpresses: cannot open the display\n");
		return 1;
	}
	key = XKeysymToKeycode(dpy, XK_a);
	while (scanf("%7s", what) == 1) {
		if (pace > 0)
			KeepPace(dpy, pace, &due);
		if (strcmp(what, "pace") == 0) {
			if (scanf("%ld", &pace) != 1 || pace <= 0) {
				fprintf(stderr, "xpresses: bad pace\n");
				return 1;
			}
			clock_gettime(CLOCK_MONOTONIC, &due);
			continue;
		}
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
