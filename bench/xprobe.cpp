// SPDX-License-Identifier: MIT
// xprobe: start a program on the X display, drive it with XTest and time how
// soon its pixels can be read back from the server.
//
//	xprobe start COUNT PROG [ARG...]
//		COUNT starts; for each, microseconds from fork to the backdrop
//		(blitpane's gray ramp, or panebase's flat 0x808080) being on screen.
//	xprobe press COUNT picture|fill PROG [ARG...]
//		one start, then COUNT presses at fresh places, back to back; for
//		each, microseconds from the XTest press to the 32x32 stamp
//		(picture: the frame picture in two colours, fill: all white)
//		being on screen.
//	xprobe cold COUNT SEED picture|fill PROG [ARG...]
//		the same, but each press comes 150 to 300 ms after the one before
//		(at random, from SEED), the pointer already at its place, as a
//		person clicks: the program is at rest before every press.
//	xprobe idle SECONDS PROG [ARG...]
//		one start, a second to settle, then the CPU seconds, wall seconds
//		and wake-ups of SECONDS at rest.
//	xprobe headless SECONDS PROG [ARG...]
//		the same without a display (for SDL_VIDEODRIVER=dummy): a second
//		after the start, SECONDS at rest; then SIGTERM ends the program.
//	xprobe clicks X,Y [X,Y...] -- PROG [ARG...]
//		one start, a press at each place, 50 ms apart.
//	xprobe keyexit COUNT PROG [ARG...]
//		COUNT starts; for each, once the program has rested, microseconds
//		from the XTest key press to its exit.
//	xprobe rate PER_SECOND SECONDS PROG [ARG...]
//		one start, a second to settle, then PER_SECOND presses a second
//		for SECONDS; the CPU seconds, wall seconds and wake-ups of them.
// On a display with no window of the program's own (a Wayland compositor
// nested in the X server) its screen is found by its backdrop on the root
// window, and the pointer, which the compositor draws, covers the lower
// half of a fresh stamp: only the upper rows are read.  XPROBE_PARK=X,Y then
// names a place where the pointer covers no new surface: it waits there
// before every start.
// Every start ends with a key press (or the SIGTERM); the program must then
// exit with 0.  A wake-up is a voluntary context switch of any of the
// program's threads: each time it blocked and was woken again.
#include <sys/wait.h>

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <random>

#include "frame.xbm"

static const int WIDTH = 640, HEIGHT = 480;
// Cold presses come this many milliseconds apart, at random.
static const int GAP_MIN_MS = 150, GAP_MAX_MS = 300;
// After its first frame a program gets this long to settle before it is
// watched at rest: its window's first events and what it draws for them.
static const useconds_t SETTLE_US = 1000000;
// The compatibility library drops a click that comes within 10 ms of its
// window taking the focus, which it takes as the window appears.
static const useconds_t FIRST_CLICK_US = 100000;

static Display *dpy;
static pid_t child;	// the program started last, killed if we give up
static Window root;
static int stamprows = 32;	// the rows of a stamp that are read
static int parkx = -1, parky = -1;	// where the pointer waits for a start
static KeyCode quitkey;	// q, looked up once: the lookup asks the server
// A program at rest: past the time its library polls often after a drawing.
static const useconds_t REST_US = 300000;

static double Now(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

static void Fail(const char *what) __attribute__((noreturn));

static void Fail(const char *what)
{
	fprintf(stderr, "xprobe: %s\n", what);
	// Left running, the program would hold the caller's pipe open.
	if (child > 0 && waitpid(child, NULL, WNOHANG) == 0)
		kill(child, SIGKILL);
	exit(1);
}

// Windows come and go under our feet; a failed request just means "not yet".
static int IgnoreError(Display *, XErrorEvent *)
{
	return 0;
}

static Window FindWindowUnder(Window parent)
{
	Window r, p, *children = NULL;
	unsigned int n = 0;
	Window found = None;

	if (!XQueryTree(dpy, parent, &r, &p, &children, &n))
		return None;
	for (unsigned int i = 0; i < n && found == None; i++) {
		XWindowAttributes a;
		if (!XGetWindowAttributes(dpy, children[i], &a) ||
		    a.map_state != IsViewable)
			continue;
		if (a.width == WIDTH && a.height == HEIGHT)
			found = children[i];
		else
			found = FindWindowUnder(children[i]);
	}
	if (children != NULL)
		XFree(children);
	return found;
}

static unsigned long Pixel(XImage *image, int x, int y)
{
	return XGetPixel(image, x, y) & 0xffffff;
}

static bool RowIs(XImage *image, int x, int y, unsigned long colour)
{
	for (int i = 0; i < WIDTH; i++)
		if (Pixel(image, x + i, y) != colour)
			return false;
	return true;
}

// A surface in the root window's picture whose top and bottom rows show the
// backdrop's: black over gray 254 (the ramp), or 0x808080 over 0x808080.
static bool FindSurface(int *x, int *y)
{
	XWindowAttributes a;
	XGetWindowAttributes(dpy, root, &a);
	XImage *im = XGetImage(dpy, root, 0, 0, a.width, a.height, AllPlanes,
	    ZPixmap);
	if (im == NULL)
		return false;
	static const unsigned long rows[][2] = {
		{ 0x000000, 0xfefefe }, { 0x808080, 0x808080 } };
	bool found = false;
	for (int sy = 0; sy + HEIGHT <= a.height && !found; sy++)
		for (int sx = 0; sx + WIDTH <= a.width && !found; sx++)
			for (const auto &r : rows)
				if (Pixel(im, sx, sy) == r[0] &&
				    RowIs(im, sx, sy, r[0]) &&
				    RowIs(im, sx, sy + HEIGHT - 1, r[1])) {
					*x = sx;
					*y = sy;
					found = true;
					break;
				}
	XDestroyImage(im);
	return found;
}

// The program's 640x480 window, as a place on the root window.
static bool FindScreen(int *x, int *y)
{
	Window w = FindWindowUnder(root), child;
	if (w != None)
		return XTranslateCoordinates(dpy, w, root, 0, 0, x, y, &child);
	return FindSurface(x, y);
}

// The left column shows blitpane's gray ramp or panebase's flat 0x808080.
static bool BackdropShown(void)
{
	int x, y;
	if (!FindScreen(&x, &y))
		return false;
	XImage *column = XGetImage(dpy, root, x, y, 1, HEIGHT, AllPlanes, ZPixmap);
	if (column == NULL)
		return false;
	bool ramp = true, flat = true;
	for (int row = 0; row < HEIGHT && (ramp || flat); row++) {
		unsigned long p = Pixel(column, 0, row);
		ramp = ramp && p == (unsigned long)(row * 255 / HEIGHT) * 0x010101;
		flat = flat && p == 0x808080;
	}
	XDestroyImage(column);
	return ramp || flat;
}

static int FrameBit(int x, int y)
{
	return frame_bits[y * (frame_width / 8) + x / 8] >> (x % 8) & 1;
}

// picture: the frame's set and clear pixels in two colours; fill: all white.
static bool StampShown(int x0, int y0, bool picture)
{
	XImage *im = XGetImage(dpy, root, x0, y0, 32, 32, AllPlanes, ZPixmap);
	if (im == NULL)
		return false;
	unsigned long colour[2] = { 0xffffff, 0xffffff };
	if (picture) {
		colour[0] = Pixel(im, 0, 0);	// the frame's corner is clear
		colour[1] = Pixel(im, 3, 2);	// and this pixel set
	}
	bool ok = !picture || colour[0] != colour[1];
	for (int y = 0; y < stamprows && ok; y++)
		for (int x = 0; x < 32 && ok; x++)
			ok = Pixel(im, x, y) == colour[picture ? FrameBit(x, y) : 0];
	XDestroyImage(im);
	return ok;
}

static void PointAt(int x, int y);

static pid_t Launch(char **argv)
{
	if (parkx >= 0)
		PointAt(parkx, parky);
	pid_t pid = fork();
	if (pid < 0)
		Fail("cannot fork");
	if (pid == 0) {
		execvp(argv[0], argv);
		perror(argv[0]);
		_exit(127);
	}
	child = pid;
	return pid;
}

static void WaitFor(bool (*shown)(void), double limit)
{
	double end = Now() + limit;
	while (!shown())
		if (Now() > end)
			Fail("the screen never showed what was expected");
}

static bool ScreenGone(void)
{
	int x, y;
	return !FindScreen(&x, &y);
}

static void PointAt(int x, int y)
{
	XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
	XSync(dpy, False);
}

// A key press ends the program; a signal only if it does not listen.
// The program, asked to end, must exit with 0 within five seconds.
static void Reap(pid_t pid, const char *asked)
{
	int status;
	double end = Now() + 5;
	while (waitpid(pid, &status, WNOHANG) == 0) {
		if (Now() > end)
			Fail(asked);	// which kills it
		usleep(1000);
	}
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		Fail("the program did not exit with status 0");
}

static void Click(void)
{
	XTestFakeButtonEvent(dpy, 1, True, 0);
	XTestFakeButtonEvent(dpy, 1, False, 0);
	XFlush(dpy);
}

static void PressQuitKey(void)
{
	XTestFakeKeyEvent(dpy, quitkey, True, 0);
	XTestFakeKeyEvent(dpy, quitkey, False, 0);
	XFlush(dpy);
}

// The pointer to the middle of the program's screen, where it has one.
static void PointAtMiddle(void)
{
	int x, y;
	if (FindScreen(&x, &y))
		PointAt(x + WIDTH / 2, y + HEIGHT / 2);
}

static void Finish(pid_t pid)
{
	PointAtMiddle();
	PressQuitKey();
	Reap(pid, "the program did not end at a key press");
	WaitFor(ScreenGone, 5);
}

static void Start(int count, char **argv)
{
	for (int i = 0; i < count; i++) {
		double t0 = Now();
		pid_t pid = Launch(argv);
		WaitFor(BackdropShown, 10);
		printf("%.1f\n", (Now() - t0) * 1e6);
		fflush(stdout);
		Finish(pid);
	}
}

// Tiles 40 pixels apart, each pass one pixel further down and right, so that
// no stamp lands where earlier stamps already show the same pixels.
static void PressPlace(int i, int *cx, int *cy)
{
	const int cols = WIDTH / 40, rows = HEIGHT / 40;
	int pass = i / (cols * rows), tile = i % (cols * rows);
	*cx = tile % cols * 40 + 16 + pass;
	*cy = tile / cols * 40 + 16 + pass;
}

static void SleepUntil(double when)
{
	double left = when - Now();
	if (left > 0)
		usleep((useconds_t)(left * 1e6));
}

// The program started, its backdrop shown and its first click counted:
// its screen's place on the root window in *sx, *sy.
static pid_t LaunchForClicks(char **argv, int *sx, int *sy)
{
	pid_t pid = Launch(argv);
	WaitFor(BackdropShown, 10);
	usleep(FIRST_CLICK_US);
	FindScreen(sx, sy);
	return pid;
}

// gaps: none for presses back to back, or the source of the cold gaps.
static void Press(int count, bool picture, std::mt19937 *gaps, char **argv)
{
	if (count > WIDTH / 40 * (HEIGHT / 40) * 8)
		Fail("too many presses");
	int sx, sy;
	pid_t pid = LaunchForClicks(argv, &sx, &sy);
	double due = Now();
	for (int i = 0; i < count; i++) {
		int cx, cy;
		PressPlace(i, &cx, &cy);
		int x0 = sx + cx - 16, y0 = sy + cy - 16;
		if (StampShown(x0, y0, picture))
			Fail("the stamp was there before the press");
		PointAt(sx + cx, sy + cy);
		if (gaps != NULL) {
			due += (GAP_MIN_MS +
			    (*gaps)() % (GAP_MAX_MS - GAP_MIN_MS + 1)) / 1e3;
			SleepUntil(due);
		}
		double t0 = Now();
		due = t0;
		Click();
		double end = t0 + 5;
		while (!StampShown(x0, y0, picture))
			if (Now() > end)
				Fail("a stamp never showed");
		printf("%.1f\n", (Now() - t0) * 1e6);
	}
	fflush(stdout);
	Finish(pid);
}

// CPU time of all the process's threads, in seconds, to the nanosecond.
static double CpuSeconds(pid_t pid)
{
	clockid_t clock;
	struct timespec ts;
	if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0)
		Fail("cannot read the program's CPU time");
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

static long ThreadWakeups(pid_t pid, const char *thread)
{
	char path[300], line[256];
	snprintf(path, sizeof path, "/proc/%d/task/%s/status", (int)pid, thread);
	FILE *f = fopen(path, "r");
	long n = 0;
	if (f == NULL)
		return 0;	// the thread just ended
	while (fgets(line, sizeof line, f) != NULL)
		if (sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1)
			break;
	fclose(f);
	return n;
}

// Voluntary context switches, summed over the threads the process has now.
static long Wakeups(pid_t pid)
{
	char path[64];
	snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
	DIR *dir = opendir(path);
	if (dir == NULL)
		Fail("cannot list the program's threads");
	long n = 0;
	for (struct dirent *d; (d = readdir(dir)) != NULL;)
		if (d->d_name[0] != '.')
			n += ThreadWakeups(pid, d->d_name);
	closedir(dir);
	return n;
}

// What the program has cost so far: CPU seconds, the clock, wake-ups.
struct Cost {
	double cpu, wall;
	long wakeups;
};

static struct Cost CostNow(pid_t pid)
{
	struct Cost c = { CpuSeconds(pid), Now(), Wakeups(pid) };
	return c;
}

// The CPU seconds, wall seconds and wake-ups since FROM, as one line.
static void PrintCostSince(pid_t pid, struct Cost from)
{
	struct Cost to = CostNow(pid);
	printf("%.6f %.6f %ld\n", to.cpu - from.cpu, to.wall - from.wall,
	    to.wakeups - from.wakeups);
	fflush(stdout);
}

static void Watch(pid_t pid, double seconds)
{
	usleep(SETTLE_US);
	struct Cost from = CostNow(pid);
	usleep((useconds_t)(seconds * 1e6));
	PrintCostSince(pid, from);
}

static void Idle(double seconds, char **argv)
{
	pid_t pid = Launch(argv);
	WaitFor(BackdropShown, 10);
	Watch(pid, seconds);
	Finish(pid);
}

static void Headless(double seconds, char **argv)
{
	pid_t pid = Launch(argv);
	Watch(pid, seconds);
	kill(pid, SIGTERM);
	Reap(pid, "the program did not end at SIGTERM");
}

static void Clicks(char **places, char **argv)
{
	int sx, sy;
	pid_t pid = LaunchForClicks(argv, &sx, &sy);
	for (; *places != NULL; places++) {
		int x, y;
		if (sscanf(*places, "%d,%d", &x, &y) != 2)
			Fail("a place is X,Y");
		PointAt(sx + x, sy + y);
		Click();
		usleep(50000);
	}
	Finish(pid);
}

static void KeyExit(int count, char **argv)
{
	for (int i = 0; i < count; i++) {
		pid_t pid = Launch(argv);
		WaitFor(BackdropShown, 10);
		usleep(REST_US);
		PointAtMiddle();
		usleep(REST_US);
		double t0 = Now();
		PressQuitKey();
		Reap(pid, "the program did not end at a key press");
		printf("%.1f\n", (Now() - t0) * 1e6);
		fflush(stdout);
		WaitFor(ScreenGone, 5);
	}
}

static void Rate(int persecond, double seconds, char **argv)
{
	int sx, sy;
	pid_t pid = LaunchForClicks(argv, &sx, &sy);
	usleep(SETTLE_US);
	struct Cost from = CostNow(pid);
	int count = (int)(persecond * seconds);
	for (int i = 0; i < count; i++) {
		int cx, cy;
		PressPlace(i % (WIDTH / 40 * (HEIGHT / 40)), &cx, &cy);
		PointAt(sx + cx, sy + cy);
		Click();
		SleepUntil(from.wall + (i + 1) / (double)persecond);
	}
	PrintCostSince(pid, from);
	Finish(pid);
}

static void Usage(void)
{
	fprintf(stderr, "usage: xprobe start COUNT PROG [ARG...]\n"
	    "       xprobe press COUNT picture|fill PROG [ARG...]\n"
	    "       xprobe cold COUNT SEED picture|fill PROG [ARG...]\n"
	    "       xprobe idle SECONDS PROG [ARG...]\n"
	    "       xprobe headless SECONDS PROG [ARG...]\n"
	    "       xprobe clicks X,Y [X,Y...] -- PROG [ARG...]\n"
	    "       xprobe keyexit COUNT PROG [ARG...]\n"
	    "       xprobe rate PER_SECOND SECONDS PROG [ARG...]\n");
	exit(2);
}

static bool Kind(const char *word)
{
	if (strcmp(word, "picture") != 0 && strcmp(word, "fill") != 0)
		Usage();
	return strcmp(word, "picture") == 0;
}

int main(int argc, char *argv[])
{
	if (argc < 4)
		Usage();
	const char *command = argv[1];
	if (strcmp(command, "headless") == 0) {
		Headless(atof(argv[2]), argv + 3);
		return 0;
	}
	if ((dpy = XOpenDisplay(NULL)) == NULL)
		Fail("cannot open the display");
	int ev, er, major, minor;
	if (!XTestQueryExtension(dpy, &ev, &er, &major, &minor))
		Fail("the display has no XTest");
	XSetErrorHandler(IgnoreError);
	root = DefaultRootWindow(dpy);
	// The compatibility library focuses its window with no way back: once
	// it is gone, keys go nowhere until the focus follows the pointer again.
	XSetInputFocus(dpy, PointerRoot, RevertToPointerRoot, CurrentTime);
	quitkey = XKeysymToKeycode(dpy, XK_q);
	if (getenv("WAYLAND_DISPLAY") != NULL)
		stamprows = 14;
	const char *park = getenv("XPROBE_PARK");
	if (park != NULL && sscanf(park, "%d,%d", &parkx, &parky) != 2)
		Fail("XPROBE_PARK is X,Y");

	if (strcmp(command, "clicks") == 0) {
		int sep = 2;
		while (sep < argc && strcmp(argv[sep], "--") != 0)
			sep++;
		if (sep + 1 >= argc)
			Usage();
		argv[sep] = NULL;
		Clicks(argv + 2, argv + sep + 1);
	} else if (strcmp(command, "idle") == 0)
		Idle(atof(argv[2]), argv + 3);
	else if (strcmp(command, "keyexit") == 0)
		KeyExit(atoi(argv[2]), argv + 3);
	else if (strcmp(command, "rate") == 0 && argc >= 5)
		Rate(atoi(argv[2]), atof(argv[3]), argv + 4);
	else if (strcmp(command, "start") == 0)
		Start(atoi(argv[2]), argv + 3);
	else if (strcmp(command, "press") == 0 && argc >= 5)
		Press(atoi(argv[2]), Kind(argv[3]), NULL, argv + 4);
	else if (strcmp(command, "cold") == 0 && argc >= 6) {
		std::mt19937 gaps(strtoul(argv[3], NULL, 10));
		Press(atoi(argv[2]), Kind(argv[4]), &gaps, argv + 5);
	} else
		Usage();
	return 0;
}
