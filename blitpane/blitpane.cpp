// SPDX-License-Identifier: MIT
// blitpane: paint a gray ramp and stamp a 32x32 picture at every mouse press.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include "frame.xbm"

static const struct {
	const char *word;
	Uint32 bit;
} flagoptions[] = {
	{ "-warp", SDL_HWPALETTE },
	{ "-hw", SDL_HWSURFACE },
	{ "-fullscreen", SDL_FULLSCREEN },
};

// The classic library's one-bit palette, clear bits white and set bits black,
// for a picture that the library made one byte per pixel.
static SDL_Color bitcolors[2] = {
	{ 255, 255, 255, 0 },
	{ 0, 0, 0, 0 },
};

// What the event filter shares with the loop.
static SDL_Surface *screen, *picture;
static bool endrequest;

// The depth and flags asked for on the command line.
struct Mode {
	Uint8 depth;	// taken modulo 256 as the library's depths: 264 is 8
	Uint32 flags;
};

// The demo's steps, in the order main takes them.
static void Start(void);
static Mode ScanOptions(int argc, char *argv[]);
static void SetMode(Mode mode);
static void Paint(void);
static SDL_Surface *MakePicture(void);
static void Run(void);
static void End(void);

// Waiting, in the order the steps call it: its section, at the end, says
// how it works.
static void CatchInterrupts(void);
static void ChooseWait(void);
static void Drew(void);
static bool Interrupted(void);
static void WaitForEvents(void);
static void StopGivingUp(void);

int main(int argc, char *argv[])
{
	Start();
	Mode mode = ScanOptions(argc, argv);
	SetMode(mode);
	Paint();
	picture = MakePicture();
	Run();
	End();
	return 0;
}

// ==== The demo ===========================================================

static void ShutdownAndExit(int code)
{
	SDL_Quit();
	StopGivingUp();
	exit(code);
}

// A failure line, "Couldn't WHAT: WHY", reaches the standard error in one
// write.
static void Complain(const char *what, const char *why)
{
	fprintf(stderr, "Couldn't %s: %s\n", what, why);
}

// A step that failed once the library has started: its failure line, with
// the library's reason, then the end.
static void Fail(int code, const char *fmt, ...)
{
	char what[128];
	va_list ap;

	va_start(ap, fmt);
	vsnprintf(what, sizeof(what), fmt, ap);
	va_end(ap);
	Complain(what, SDL_GetError());
	ShutdownAndExit(code);
}

// A closed standard stream would become the next descriptor opened, the
// display connection, and the usage line would be written into it.  Read
// only, as trackdeck holds them.
static bool HoldStandardDescriptors(void)
{
	for (int fd = 0; fd <= 2; fd++)
		if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDONLY) != fd)
			return false;
	return true;
}

// SDL 3's layer for SDL 2 programs numbers itself 2.x.50 and later.
enum { SDL3_LAYER_PATCH = 50 };

// The SDL 2 library under the compatibility library, if it is loaded.
static void *LoadedSdl2(void)
{
	return dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
}

// The click that focuses the window is a press like any other.  The
// compatibility library over SDL 2 drops it unless told not to; over SDL 3
// it keeps it, and the hint would make it come twice; the classic library,
// with no SDL 2 under it, always keeps it.  A setting of the user's stays.
static void HintFocusClick(void)
{
	void *sdl2 = LoadedSdl2();
	SDL_version v = { 0, 0, 0 };

	if (sdl2 == NULL)
		return;
	void (*version)(SDL_version *) = (void (*)(SDL_version *))dlsym(sdl2,
	    "SDL_GetVersion");
	if (version != NULL)
		version(&v);
	dlclose(sdl2);
	if (v.patch < SDL3_LAYER_PATCH)
		setenv("SDL_MOUSE_FOCUS_CLICKTHROUGH", "1", 0);
}

// A driver that shows nothing is no display, unless it was asked for by
// name: why the driver in use is none, or NULL.
static const char *NoDisplay(void)
{
	static char why[64];
	char name[32];
	const char *asked = getenv("SDL_VIDEODRIVER");

	if (asked != NULL && asked[0] != '\0')
		return NULL;
	if (SDL_VideoDriverName(name, sizeof(name)) == NULL)
		return NULL;
	if (strcmp(name, "dummy") != 0 && strcmp(name, "offscreen") != 0)
		return NULL;
	snprintf(why, sizeof(why), "the %s driver shows nothing", name);
	return why;
}

static void Start(void)
{
	if (!HoldStandardDescriptors()) {
		Complain("open /dev/null", strerror(errno));
		exit(1);
	}
	CatchInterrupts();
	HintFocusClick();	// before SDL_Init, which reads the hint
	if (SDL_Init(SDL_INIT_VIDEO) < 0) {
		Complain("initialize SDL", SDL_GetError());
		exit(1);
	}
	const char *why = NoDisplay();
	if (why != NULL) {
		Complain("open a display", why);
		ShutdownAndExit(1);
	}
}

// The usage line names the flags in the order of their table.  It goes out
// in one write, so that no other program's output lands inside it.
static void Usage(const char *name)
{
	char flags[128] = "";
	size_t n = 0;

	for (size_t k = 0; k < SDL_arraysize(flagoptions) && n < sizeof(flags); k++)
		n += snprintf(flags + n, sizeof(flags) - n, " [%s]",
		    flagoptions[k].word);
	fprintf(stderr, "Usage: %s [-bpp N]%s\n", name, flags);
	ShutdownAndExit(1);
}

// Backwards, so that the word after -bpp is its value whatever it looks
// like, and the leftmost -bpp, read last, counts.
static Mode ScanOptions(int argc, char *argv[])
{
	Mode mode = { 0, SDL_SWSURFACE };

	for (int i = argc - 1; i >= 1;) {
		if (strcmp(argv[i - 1], "-bpp") == 0) {
			mode.depth = atoi(argv[i]);
			i -= 2;
			continue;
		}
		size_t k = 0;
		while (k < SDL_arraysize(flagoptions) &&
		    strcmp(argv[i], flagoptions[k].word) != 0)
			k++;
		if (k == SDL_arraysize(flagoptions))
			Usage(argv[0]);
		mode.flags |= flagoptions[k].bit;
		i--;
	}
	return mode;
}

static void Stamp(int x, int y)
{
	SDL_Rect stamp;

	stamp.x = x - picture->w / 2;
	stamp.y = y - picture->h / 2;
	stamp.w = picture->w;
	stamp.h = picture->h;
	// The blit clips STAMP to the screen: near an edge only the part
	// that fits is drawn and updated.
	SDL_BlitSurface(picture, NULL, screen, &stamp);
	SDL_UpdateRects(screen, 1, &stamp);
	Drew();
}

// What an event does, decided here alone: the event filter asks as the
// library reads the event in, for the library's queue holds 128 and drops
// the rest, and the loop asks of what the filter left queued.  A press or
// an uncovering before the picture is made waits in the queue for it;
// motion and releases change nothing.  Returns whether EVENT is done with.
static bool TakeEvent(const SDL_Event *event)
{
	switch (event->type) {
	case SDL_MOUSEBUTTONDOWN:
		if (picture == NULL)
			return false;
		Stamp(event->button.x, event->button.y);
		return true;
	// Resized, as a tiling compositor does: shown again, scaled anew.
	case SDL_VIDEORESIZE:
	case SDL_VIDEOEXPOSE:
		if (picture == NULL)
			return false;
		// Uncovered: the compatibility library does not repaint.
		SDL_UpdateRect(screen, 0, 0, 0, 0);
		Drew();
		return true;
	case SDL_KEYDOWN:
	case SDL_QUIT:
		endrequest = true;
		return true;
	case SDL_MOUSEMOTION:
	case SDL_MOUSEBUTTONUP:
		return true;
	}
	return false;
}

// The library keeps in its queue what the filter returns 1 for.
static int FilterEvent(const SDL_Event *event)
{
	return !TakeEvent(event);
}

static void SetGrayPalette(void)
{
	// The library compares whole entries, the spare byte too.
	SDL_Color palette[256] = {};

	for (int i = 0; i < 256; i++)
		palette[i].r = palette[i].g = palette[i].b = 255 - i;
	SDL_SetColors(screen, palette, 0, 256);
}

static void SetMode(Mode mode)
{
	// Before the window appears: setting a filter drops what is queued.
	SDL_SetEventFilter(FilterEvent);
	SDL_WM_SetCaption("blitpane", "blitpane");
	screen = SDL_SetVideoMode(640, 480, mode.depth, mode.flags);
	if (screen == NULL)
		Fail(2, "set 640x480x%d video mode", mode.depth);
	// Only for -bpp 8: an 8-bit screen at depth 0 keeps the palette in force.
	if (mode.depth == 8)
		SetGrayPalette();
	ChooseWait();
}

static void PaintBackdrop(SDL_Surface *screen)
{
	if (SDL_LockSurface(screen) < 0)
		Fail(2, "lock the display surface");
	Uint8 *row = (Uint8 *)screen->pixels;
	// A driver has been seen to give a row fewer bytes than its pixels need.
	int width = screen->w < screen->pitch / 2 ? screen->w : screen->pitch / 2;
	int sum = 0;
	for (int y = 0; y < screen->h; y++) {
		Uint8 v = sum / screen->h;
		if (screen->format->BytesPerPixel == 2) {
			// Two pixels to a 32-bit wchar_t: wmemset fills as fast
			// as memset, a store per pixel took over ten times longer.
			static_assert(sizeof(wchar_t) == 4, "wchar_t of 32 bits");
			Uint16 p = SDL_MapRGB(screen->format, v, v, v);
			wmemset((wchar_t *)row, p | (Uint32)p << 16, width / 2);
			if (width % 2)
				((Uint16 *)row)[width - 1] = p;
		} else
			memset(row, v, screen->pitch);
		sum += 255;
		row += screen->pitch;
	}
	SDL_UnlockSurface(screen);
	SDL_UpdateRect(screen, 0, 0, 0, 0);
}

static void Paint(void)
{
	PaintBackdrop(screen);
	Drew();
}

static Uint8 ReverseBits(Uint8 value)
{
	Uint8 reversed = 0;

	for (int bit = 7; bit >= 0; bit--) {
		reversed |= (value & 1) << bit;
		value >>= 1;
	}
	return reversed;
}

// Some libraries answer a one-bit request with one byte per pixel.
static void SpreadRow(Uint8 *line, int width, const Uint8 *bits)
{
	for (int x = 0; x < width; x++)
		line[x] = bits[x / 8] >> (x % 8) & 1;
}

static SDL_Surface *MakeXbmSurface(int width, int height, const Uint8 *bits)
{
	SDL_Surface *bitmap = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height,
	    1, 0, 0, 0, 0);
	if (bitmap == NULL) {
		Complain("allocate bitmap", SDL_GetError());
		return NULL;
	}
	int n = (width + 7) / 8;
	Uint8 *line = (Uint8 *)bitmap->pixels;
	for (int y = 0; y < height; y++) {
		if (bitmap->format->BitsPerPixel == 1) {
			memcpy(line, bits, n);
			for (int k = 0; k < n; k++)
				line[k] = ReverseBits(line[k]);
		} else
			SpreadRow(line, width, bits);
		bits += n;
		line += bitmap->pitch;
	}
	// A one-bit surface keeps the library's palette; a byte-per-pixel one
	// comes with entries 0 and 1 both white.
	if (bitmap->format->BitsPerPixel != 1)
		SDL_SetColors(bitmap, bitcolors, 0, 2);
	return bitmap;
}

static SDL_Surface *MakePicture(void)
{
	SDL_Surface *bitmap = MakeXbmSurface(frame_width, frame_height,
	    frame_bits);
	if (bitmap == NULL)
		ShutdownAndExit(1);
	// The classic library's one-bit blitter clips wrongly at the left edge;
	// a byte-per-pixel picture blits right as it is.
	if (bitmap->format->BitsPerPixel != 1)
		return bitmap;
	SDL_Surface *converted = SDL_DisplayFormat(bitmap);
	SDL_FreeSurface(bitmap);
	if (converted == NULL)
		Fail(1, "convert bitmap");
	return converted;
}

// Until a key press, a quit request or an interrupt, once the events
// already waiting have been taken.
static void Run(void)
{
	SDL_Event event;

	for (;;) {
		if (SDL_PollEvent(&event) == 1)
			TakeEvent(&event);
		else if (endrequest || Interrupted())
			return;
		else
			WaitForEvents();
	}
}

static void End(void)
{
	SDL_FreeSurface(picture);
	// Over SDL 3 the library's SDL_Quit still reads events in, through
	// the filter: it must find no picture to stamp.
	picture = NULL;
	SDL_Quit();
	StopGivingUp();
}

// ==== Waiting: the interrupts, the driver's input, the library ==========
//
// The loop sleeps while nothing happens and wakes at once for input or an
// interrupt.  SDL_WaitEvent cannot serve: both libraries sleep in it 10 ms
// at a time between looks at the queue, and no signal of the program's
// ends it.  So when the library's queue is empty the loop sleeps in poll(2)
// on the descriptor its driver's input comes over and on a pipe that the
// interrupt handler writes to.  The demo's steps call, in this order:
//
//	CatchInterrupts()	first, before SDL_Init, so that the library's
//				handler for Ctrl-C and SIGTERM never runs
//	ChooseWait()		once the window is up, before the first drawing
//	Drew()			after every drawing, the filter's too
//	Interrupted()		whenever the queue is empty: the loop ends once it
//				is true
//	WaitForEvents()		whenever the queue is empty and no end is asked
//	StopGivingUp()		once the library is shut down, before the exit
//
// Nothing else reads or writes the state below.

// A wait lasts SHORT_MS for RECENT_MS after a drawing on the compatibility
// library, which shows a change only at a later poll, and otherwise LONG_MS,
// for events that do not come over the display connection, or POLL_MS where
// no descriptor for the driver's input can be known: the driver must still
// read its input soon, or a compositor drops a client that leaves it unread.
enum { RECENT_MS = 100, SHORT_MS = 1, LONG_MS = 250, POLL_MS = 20 };
// An interrupted run gives up when its shutdown has used less than
// PROGRESS_NS of processor time in GIVE_UP_SECONDS, and has not waited that
// long for a processor either: it is waiting on a display that stopped
// answering, not merely slow or starved by a busy machine.
enum { GIVE_UP_SECONDS = 2 };
static const long long PROGRESS_NS = 10000000;
// The compatibility library numbers itself 1.2.50 and later (the classic
// one is 1.2.15).
enum { COMPAT_PATCH = 50 };

// What the interrupt handlers, the drawings and the waits share: the
// handlers set the interruption and write the pipe; the rest is the waits'.
static struct {
	volatile sig_atomic_t interruption = 0;	// the first quit signal, or 0
	int wakeup[2] = { -1, -1 };	// the handler's pipe to the wait
	long long cpuseen = 0;	// the processor time the handlers saw last
	long long delayseen = 0;	// and the time waited for a processor
	bool showslate = false;	// the library shows a drawing at a later poll
	bool unshown = false;	// drawn since the last poll
	Uint32 lastdraw = 0;	// the library's ticks at the last drawing
	int input = -1;		// the descriptor the driver's input comes over
	int restms = POLL_MS;	// the longest wait
	bool (*held)(void) = NULL;	// whether the driver has read input in
	Display *display = NULL;	// the X11 driver's connection (Xlib's)
	int (*xpending)(Display *) = NULL;	// XPending of the loaded Xlib
} waiting;

static long long CpuNanoseconds(void)
{
	struct timespec now;

	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
	return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The time the main thread has waited for a processor, from the kernel's
// scheduler statistics (their second number); 0 where it keeps none.  Read
// with what a signal handler may call.
static long long RunDelayNanoseconds(void)
{
	char text[128];
	int fd = open("/proc/self/schedstat", O_RDONLY);
	ssize_t n = fd == -1 ? -1 : read(fd, text, sizeof(text) - 1);
	long long delay = 0;

	if (fd != -1)
		close(fd);
	if (n <= 0)
		return 0;
	text[n] = '\0';
	char *p = strchr(text, ' ');
	while (p != NULL && *++p >= '0' && *p <= '9')
		delay = delay * 10 + (*p - '0');
	return delay;
}

// Ctrl-C, SIGTERM and SIGHUP are quit requests.  This handler, installed
// before SDL_Init, also keeps out the library's own, which can deadlock.
static void TakeInterrupt(int sig)
{
	int saved = errno;

	if (waiting.interruption == 0) {
		waiting.interruption = sig;
		waiting.cpuseen = CpuNanoseconds();
		waiting.delayseen = RunDelayNanoseconds();
		alarm(GIVE_UP_SECONDS);
	}
	// A full pipe already holds a wakeup, so a failed write loses nothing.
	if (write(waiting.wakeup[1], "", 1) == -1) {
	}
	errno = saved;
}

// A shutdown that waits on a stopped display would hang: die of the signal.
static void GiveUp(int)
{
	long long now = CpuNanoseconds(), delay = RunDelayNanoseconds();

	if (now - waiting.cpuseen >= PROGRESS_NS ||
	    delay - waiting.delayseen >= PROGRESS_NS) {
		waiting.cpuseen = now;
		waiting.delayseen = delay;
		alarm(GIVE_UP_SECONDS);
		return;
	}
	signal(waiting.interruption, SIG_DFL);
	raise(waiting.interruption);
}

// A signal ignored by whoever started the program stays ignored.
static void Catch(int sig, void (*handler)(int))
{
	struct sigaction action = {};

	sigaction(sig, NULL, &action);
	if (action.sa_handler == SIG_IGN)
		return;
	sigemptyset(&action.sa_mask);
	action.sa_flags = SA_RESTART;
	action.sa_handler = handler;
	sigaction(sig, &action, NULL);
}

static void CatchInterrupts(void)
{
	if (pipe(waiting.wakeup) == -1) {
		Complain("create the wakeup pipe", strerror(errno));
		exit(1);
	}
	fcntl(waiting.wakeup[1], F_SETFL, O_NONBLOCK);
	Catch(SIGINT, TakeInterrupt);
	Catch(SIGTERM, TakeInterrupt);
	Catch(SIGHUP, TakeInterrupt);
	Catch(SIGALRM, GiveUp);
}

static bool Interrupted(void)
{
	return waiting.interruption != 0;
}

// Shut down: a give-up still pending has nothing left to wait on, and the
// exit's own work (a leak check) is no hang.
static void StopGivingUp(void)
{
	alarm(0);
}

// The compatibility library shows a drawing only at a later poll; the
// classic one at once.
static bool ShowsLate(void)
{
	const SDL_version *v = SDL_Linked_Version();

	return v->major == 1 && v->minor == 2 && v->patch >= COMPAT_PATCH;
}

// The X connection the window is on, from the library, and Xlib's calls
// from the Xlib the library has loaded: the program links against SDL alone.
// The library keeps that Xlib loaded while its window is up.
static int XConnection(void)
{
	SDL_SysWMinfo info;

	SDL_VERSION(&info.version);
	if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11)
		return -1;
	void *xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
	if (xlib == NULL)
		return -1;
	int (*number)(Display *) = (int (*)(Display *))dlsym(xlib,
	    "XConnectionNumber");
	waiting.xpending = (int (*)(Display *))dlsym(xlib, "XPending");
	dlclose(xlib);
	if (number == NULL || waiting.xpending == NULL)
		return -1;
	waiting.display = info.info.x11.display;
	return number(waiting.display);
}

// Xlib may have read in events that the library has not taken yet, while
// the library drew: the connection is no longer readable for them.
static bool XHolds(void)
{
	return waiting.xpending(waiting.display) > 0;
}

// SDL 2's SDL_SysWMinfo as its header of 2.0.18 has it, as far as it is
// read here: the version (3 bytes), the subsystem and the union of the
// drivers' parts, padded to 64 bytes, whose Wayland part starts with the
// display.  The version asked for tells the library which parts of that
// header the caller has room for.
enum { SDL2_MAJOR = 2, SDL2_MINOR = 0, SDL2_PATCH = 18 };
struct WindowInfo {
	SDL_version version;
	int subsystem;
	union {
		void *display;
		Uint8 dummy[64];
	} info;
};
static_assert(offsetof(WindowInfo, info) == 8 && sizeof(WindowInfo) == 72,
    "SDL 2's SDL_SysWMinfo");
enum { SYSWM_WAYLAND = 6 };
// SDL 2 numbers its windows from 1 as they are made, and the compatibility
// library makes a few at most: its window is among the first WINDOW_IDS.
enum { WINDOW_IDS = 16 };

// The Wayland display of the library's one window: the first of the
// identifiers in use.
static int WaylandDescriptor(void *sdl2, void *client)
{
	void *(*window)(Uint32) = (void *(*)(Uint32))dlsym(sdl2,
	    "SDL_GetWindowFromID");
	int (*wminfo)(void *, WindowInfo *) = (int (*)(void *, WindowInfo *))
	    dlsym(sdl2, "SDL_GetWindowWMInfo");
	int (*descriptor)(void *) = (int (*)(void *))dlsym(client,
	    "wl_display_get_fd");
	if (window == NULL || wminfo == NULL || descriptor == NULL)
		return -1;
	for (Uint32 id = 1; id <= WINDOW_IDS; id++) {
		void *w = window(id);
		WindowInfo info = {};
		info.version.major = SDL2_MAJOR;
		info.version.minor = SDL2_MINOR;
		info.version.patch = SDL2_PATCH;
		if (w != NULL && wminfo(w, &info) && info.subsystem == SYSWM_WAYLAND)
			return descriptor(info.info.display);
	}
	return -1;
}

// The compatibility library tells nothing of its window but its X display;
// the SDL 2 library under it, already loaded, tells of its Wayland display.
static int WaylandConnection(void)
{
	void *sdl2 = LoadedSdl2();
	void *client = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
	int fd = -1;

	if (sdl2 != NULL && client != NULL)
		fd = WaylandDescriptor(sdl2, client);
	if (sdl2 != NULL)
		dlclose(sdl2);
	if (client != NULL)
		dlclose(client);
	return fd;
}

// The text driver reads the terminal.
static int Terminal(void)
{
	return isatty(0) ? 0 : -1;
}

// What each driver's input comes over, whether the driver may hold input
// read in already, and how long a wait may last.
static const struct {
	const char *driver;
	int (*descriptor)(void);	// NULL: the driver has no input
	bool (*held)(void);		// NULL: what it reads in is taken at once
	int longest;
} inputs[] = {
	{ "x11", XConnection, XHolds, LONG_MS },
	{ "wayland", WaylandConnection, NULL, LONG_MS },
	// Its text library may also show the screen in a window of its own.
	{ "caca", Terminal, NULL, POLL_MS },
	{ "dummy", NULL, NULL, LONG_MS },
	{ "offscreen", NULL, NULL, LONG_MS },
};

// Where no descriptor can be known, the loop polls every POLL_MS.
static void ChooseWait(void)
{
	char name[32];

	waiting.showslate = ShowsLate();
	if (SDL_VideoDriverName(name, sizeof(name)) == NULL)
		return;
	for (size_t k = 0; k < SDL_arraysize(inputs); k++) {
		if (strcmp(name, inputs[k].driver) != 0)
			continue;
		if (inputs[k].descriptor != NULL)
			waiting.input = inputs[k].descriptor();
		if (inputs[k].descriptor == NULL || waiting.input != -1) {
			waiting.held = inputs[k].held;
			waiting.restms = inputs[k].longest;
		}
		return;
	}
}

static void Drew(void)
{
	waiting.lastdraw = SDL_GetTicks();
	waiting.unshown = waiting.showslate;
}

// Sleeps until the driver's input or an interrupt has something, or a
// timeout; on the compatibility library not at all right after a drawing,
// so that the next poll shows it at once.
static void WaitForEvents(void)
{
	if (waiting.unshown) {
		waiting.unshown = false;
		return;
	}
	if (waiting.held != NULL && waiting.held())
		return;
	struct pollfd fds[2] = {
		{ waiting.wakeup[0], POLLIN, 0 },
		{ waiting.input, POLLIN, 0 },
	};
	bool recent = waiting.showslate &&
	    SDL_GetTicks() - waiting.lastdraw < RECENT_MS;
	poll(fds, 2, recent ? SHORT_MS : waiting.restms);
	// A terminal that hung up stays readable: no longer wait on it.
	if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
		waiting.input = -1;
		waiting.restms = POLL_MS;
	}
}
