/* SPDX-License-Identifier: MIT */
/*
 * sdlfault: an LD_PRELOAD interposer over the SDL 1.2 API that records the
 * calls a program makes and makes chosen calls fail.
 *
 * SDLFAULT_FAIL=NAME[,NAME...]
 *	Each named call fails without reaching the library: the error text is
 *	set with the library's own SDL_SetError("%s", text) and the call
 *	returns its failure value (-1 or NULL; CD_ERROR for SDL_CDStatus, 0
 *	for SDL_SetColors).
 *	The text is SDLFAULT_ERROR, or "injected failure" when that is unset.
 * SDLFAULT_RESULT=N
 *	A failed call that returns an int returns N (a negative number)
 *	instead of -1, as a library may that says only "negative".
 * SDLFAULT_CDRECORD=NUMTRACKS,CUR_TRACK
 *	After each SDL_CDStatus of the program's, the drive record holds these
 *	counts, as a faulty library might leave it.
 * SDLFAULT_CDSTATUS=N
 *	Each SDL_CDStatus of the program's returns N, once the library has
 *	brought the record up to date: a status that no library gives.
 * SDLFAULT_TRACKTYPES=TYPE[,TYPE...]
 *	After each SDL_CDStatus of the program's, the first tracks of the
 *	drive record have these type bytes (0 to 255), one to a track.
 * SDLFAULT_STOP=NAME
 *	Right after the named call (SDL_SetVideoMode, SDL_CDOpen or SDL_Delay)
 *	has returned from the library, before it returns to the program, the
 *	program stops itself with SIGSTOP, so that a test can make input or a
 *	signal arrive at that point before it lets the program go on with
 *	SIGCONT.  Stopped in SDL_CDOpen, the program is inside the span in
 *	which the library has set up its own signal handlers.  "poll" stops it
 *	right before its first wait in poll(2) of its event loop, so that
 *	input or a signal is there when the wait starts.  "rested" stops it
 *	at its first SDL_PollEvent that finds the queue empty after a wait of
 *	its own has run out its time; as it goes on, Xlib reads what the X
 *	connection holds into its own queue, as the library's own calls may
 *	(a drawing that waits for the server's answer), so that input made
 *	while it was stopped is in Xlib's queue and no longer on the
 *	connection.
 * SDLFAULT_PUMP=NAME
 *	Inside the named call (SDL_CreateRGBSurface or SDL_DisplayFormat),
 *	once the library has made the surface, the library reads its input
 *	in (SDL_PumpEvents), as a library may while it works: input made
 *	before the program has its picture reaches the program's event
 *	filter then.
 * SDLFAULT_POLLS=1
 *	The program's own waits in poll(2), once its event loop has begun
 *	(its first SDL_PollEvent), are logged too, with what each descriptor
 *	is open on and which of them the wait ended for.
 * SDLFAULT_ENV=NAME
 *	The environment variable NAME, as the library finds it when the
 *	program's SDL_Init starts it, is logged ahead of that call.
 * SDLFAULT_SDL2VERSION=MAJOR.MINOR.PATCH
 *	The program's dlopen(3) of the SDL 2 library already loaded (the one
 *	under the compatibility library, RTLD_NOLOAD) gives it a handle whose
 *	SDL_GetVersion reports this version, as another release of SDL 2 or
 *	of SDL 3's layer for it would; the library itself still sees its own.
 * SDLFAULT_PITCH=N
 *	The screen has N bytes to a row, as the program's SDL_SetVideoMode
 *	and SDL_LockSurface give it, when the library gave more: a driver's
 *	rows shorter than their pixels, of an odd number of 16-bit pixels say.
 * SDLFAULT_DUMP=FILE
 *	At each of the program's SDL_UpdateRect of the screen, the screen's
 *	pixels as the program left them (its height times the pitch it has
 *	then, in bytes) are written over FILE.
 * SDLFAULT_SLOW=WHERE,SECONDS,BUSY_MS
 *	WHERE is SDL_Quit (the program's, once the library has shut down) or
 *	exit (once the program has called exit(3) or returned from main): it
 *	takes SECONDS more, asleep but for BUSY_MS of processor time at the
 *	start of each second, as a shutdown under valgrind or a leak check
 *	on a busy machine.
 * SDLFAULT_LOG=FILE
 *	One line per call is appended to FILE, written whole with one write(2)
 *	so that a killed program loses nothing.
 *
 * Only the program's own calls are recorded or failed: a call that the
 * library makes into its own API while serving one (SDL_UpdateRect calls
 * SDL_UpdateRects, SDL_SetVideoMode makes surfaces) passes straight through.
 * The calls that the program's event filter (SDL_SetEventFilter) makes while
 * the library reads events in are the program's own, and are recorded.
 *
 * Log lines.  Numbers are printed as the types the library's header gives
 * them (a Uint32 with PRIx32), the same on every word size.  Surfaces are
 * named "screen" (the last SDL_SetVideoMode result), "surfN" (the Nth
 * surface made by SDL_CreateRGBSurface or SDL_DisplayFormat, counted
 * from 1) or "other"; rectangles are "x,y,w,h"; "NULL" is a null pointer;
 * "FAIL" ends the line of a call that was made to fail.
 *	env NAME=VALUE | env NAME unset	(SDLFAULT_ENV)
 *	SDL_GetVersion -> MAJOR.MINOR.PATCH	(SDLFAULT_SDL2VERSION)
 *	SDL_Init 0xFLAGS -> R
 *	SDL_Quit
 *	SDL_SetVideoMode W H BPP 0xFLAGS -> screen WxHxBITS pitch P | NULL
 *	SDL_SetColors S FIRST N RRGGBB... -> R
 *	SDL_LockSurface S -> R
 *	SDL_UnlockSurface S
 *	SDL_MapRGB R G B -> 0xPIXEL
 *	SDL_UpdateRect S X Y W H
 *	SDL_UpdateRects S N RECT...
 *	SDL_CreateRGBSurface 0xFLAGS W H DEPTH 0xR 0xG 0xB 0xA -> surfN BITSbpp pitch P | NULL
 *	SDL_DisplayFormat S -> surfN BITSbpp pitch P | NULL
 *	SDL_FreeSurface S
 *	SDL_PollEvent -> TYPE [X Y]	(only polls that return an event; X Y
 *					for button and motion events)
 *	XEventsQueued -> N		(SDLFAULT_STOP=rested: the events in
 *					Xlib's queue once it has read)
 *	SDL_PumpEvents in NAME		(SDLFAULT_PUMP)
 *	filter TYPE [X Y] -> R		(what the program's event filter was
 *					given in that pump, and its answer)
 *	SDL_Delay MILLISECONDS
 *	SDL_CDNumDrives -> R
 *	SDL_CDOpen DRIVE -> cd | NULL
 *	SDL_CDStatus -> R	(R as the program gets it)
 *	SDL_CDPlayTracks TRACK FRAME NTRACKS NFRAMES -> R
 *	SDL_CDPause -> R   (likewise SDL_CDResume, SDL_CDStop, SDL_CDEject)
 *	SDL_CDClose
 *	poll KIND,... TIMEOUT -> R [KIND,...]	(SDLFAULT_POLLS; each KIND is
 *		pipe, socket, tty, device, file or none, for -1; after the
 *		result, those with events back)
 */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <sys/stat.h>

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <inttypes.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <SDL.h>
#include <SDL_syswm.h>

static __thread int depth;	/* calls of ours under way on this thread */
static SDL_Surface *screen;
static struct {
	SDL_Surface *surface;
	int number;
} made[64];
static int madecount;

static void *Real(const char *name)
{
	void *p = dlsym(RTLD_NEXT, name);

	if (p == NULL) {
		fprintf(stderr, "sdlfault: no %s in the library\n", name);
		abort();
	}
	return p;
}

#define REAL(ret, name, params) \
	static ret (*real_##name) params; \
	if (real_##name == NULL) \
		real_##name = (ret (*) params)Real(#name)

static void LogLine(const char *fmt, ...)
{
	const char *path = getenv("SDLFAULT_LOG");
	char line[4096];
	va_list ap;
	int fd, len;

	if (path == NULL || *path == '\0')
		return;
	va_start(ap, fmt);
	len = vsnprintf(line, sizeof(line) - 1, fmt, ap);
	va_end(ap);
	if (len < 0)
		return;
	if (len > (int)sizeof(line) - 2)
		len = sizeof(line) - 2;
	line[len++] = '\n';
	if ((fd = open(path, O_WRONLY | O_APPEND | O_CREAT, 0644)) == -1)
		return;
	if (write(fd, line, len) != len)
		fprintf(stderr, "sdlfault: short write to %s\n", path);
	close(fd);
}

/* Whether the program's call NAME is to fail; if so the error text is set. */
static int Failing(const char *name)
{
	const char *list = getenv("SDLFAULT_FAIL"), *text, *p;
	size_t n = strlen(name);

	if (list == NULL)
		return 0;
	for (p = list; *p != '\0'; p += strcspn(p, ",")) {
		if (*p == ',')
			p++;
		if (strncmp(p, name, n) == 0 && (p[n] == ',' || p[n] == '\0'))
			break;
	}
	if (*p == '\0')
		return 0;
	if ((text = getenv("SDLFAULT_ERROR")) == NULL)
		text = "injected failure";
	REAL(void, SDL_SetError, (const char *, ...));
	real_SDL_SetError("%s", text);
	return 1;
}

/* What a failed call that returns an int returns. */
static int FailureResult(void)
{
	const char *result = getenv("SDLFAULT_RESULT");

	return result != NULL && *result != '\0' ? atoi(result) : -1;
}

/* Whether the program's call NAME, logged as CALL, is to fail; if so it is
   logged as failed. */
static int Refused(const char *name, const char *call)
{
	if (!Failing(name))
		return 0;
	LogLine("%s -> FAIL", call);
	return 1;
}

/* Stops the program at its call NAME, when SDLFAULT_STOP names it. */
static void StopAt(const char *name)
{
	const char *stop = getenv("SDLFAULT_STOP");

	if (stop != NULL && strcmp(stop, name) == 0)
		raise(SIGSTOP);
}

static void Remember(SDL_Surface *s, int number)
{
	for (int i = 0; i < madecount; i++)
		if (made[i].surface == s) {
			made[i].number = number;
			return;
		}
	if (madecount < (int)(sizeof(made) / sizeof(made[0]))) {
		made[madecount].surface = s;
		made[madecount++].number = number;
	}
}

static void Forget(SDL_Surface *s)
{
	for (int i = 0; i < madecount; i++)
		if (made[i].surface == s) {
			made[i] = made[--madecount];
			return;
		}
}

static const char *SurfaceName(SDL_Surface *s)
{
	static char names[4][16];
	static int next;
	char *name;

	if (s == NULL)
		return "NULL";
	if (s == screen)
		return "screen";
	for (int i = 0; i < madecount; i++)
		if (made[i].surface == s) {
			name = names[next++ % 4];
			snprintf(name, sizeof(names[0]), "surf%d", made[i].number);
			return name;
		}
	return "other";
}

static const char *RectName(const SDL_Rect *r, char *buf, size_t len)
{
	if (r == NULL)
		return "NULL";
	snprintf(buf, len, "%d,%d,%d,%d", r->x, r->y, r->w, r->h);
	return buf;
}

/* Logs the result of a call that makes a surface, and names it. */
static void LogMade(const char *call, SDL_Surface *s)
{
	static int count;

	if (s == NULL) {
		LogLine("%s -> NULL", call);
		return;
	}
	Remember(s, ++count);
	LogLine("%s -> %s %dbpp pitch %d", call, SurfaceName(s),
	    s->format->BitsPerPixel, s->pitch);
}

static int pumping;	/* in the pump that SDLFAULT_PUMP makes */

/* Inside the program's call NAME, when SDLFAULT_PUMP names it: the library
   reads its input in. */
static void PumpIn(const char *name)
{
	const char *pump = getenv("SDLFAULT_PUMP");

	if (pump == NULL || strcmp(pump, name) != 0)
		return;
	REAL(void, SDL_PumpEvents, (void));
	LogLine("SDL_PumpEvents in %s", name);
	pumping = 1;
	depth++;
	real_SDL_PumpEvents();
	depth--;
	pumping = 0;
}

/* The calls of one argument that return -1 on failure share one shape:
   SUBJECT is what the call's log line says of ARG, after FORMAT; what
   follows it, if anything, is done once the library has returned. */
#define ONEARGCALL(name, type, format, subject, ...) \
int name(type arg) \
{ \
	char call[64]; \
	int r; \
\
	REAL(int, name, (type)); \
	if (depth > 0) \
		return real_##name(arg); \
	snprintf(call, sizeof(call), #name format, subject); \
	if (Refused(#name, call)) \
		return FailureResult(); \
	depth++; \
	r = real_##name(arg); \
	depth--; \
	__VA_ARGS__; \
	LogLine("%s -> %d", call, r); \
	return r; \
}

static long long Nanoseconds(clockid_t clock)
{
	struct timespec now;

	clock_gettime(clock, &now);
	return now.tv_sec * 1000000000LL + now.tv_nsec;
}

/* A slow shutdown at WHERE, when SDLFAULT_SLOW names it: each second
   starts with its processor time, and the rest of it is slept. */
static void Linger(const char *where)
{
	const char *slow = getenv("SDLFAULT_SLOW");
	char place[32];
	int seconds, busyms;
	struct timespec until;

	if (slow == NULL || sscanf(slow, "%31[^,],%d,%d", place, &seconds,
	    &busyms) != 3 || strcmp(place, where) != 0)
		return;
	clock_gettime(CLOCK_MONOTONIC, &until);
	for (int k = 0; k < seconds; k++) {
		long long from = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
		while (Nanoseconds(CLOCK_THREAD_CPUTIME_ID) - from <
		    busyms * 1000000LL)
			;
		until.tv_sec++;
		/* The program's signal handlers may run in the sleep. */
		while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until,
		    NULL) == EINTR)
			;
	}
}

/* The exit's own work, after all of the program's. */
__attribute__((destructor)) static void SlowExit(void)
{
	Linger("exit");
}

/* A driver's short rows, when SDLFAULT_PITCH asks for them; CLEAR: a new
   screen, whose bytes past the short rows the library reads but no one
   paints. */
static void ShortenPitch(SDL_Surface *s, int clear)
{
	const char *pitch = getenv("SDLFAULT_PITCH");
	int n = pitch != NULL ? atoi(pitch) : 0;

	if (s != screen || n <= 0 || n >= s->pitch)
		return;
	if (clear && s->pixels != NULL)
		memset(s->pixels, 0, (size_t)s->pitch * s->h);
	s->pitch = n;
}

/* The screen's pixels, over the file SDLFAULT_DUMP names. */
static void DumpScreen(SDL_Surface *s)
{
	const char *path = getenv("SDLFAULT_DUMP");
	size_t size;
	int fd;

	if (path == NULL || *path == '\0' || s != screen || s->pixels == NULL)
		return;
	if ((fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644)) == -1)
		return;
	size = (size_t)s->pitch * s->h;
	if (write(fd, s->pixels, size) != (ssize_t)size)
		fprintf(stderr, "sdlfault: short write to %s\n", path);
	close(fd);
}

static const char SDL2[] = "libSDL2-2.0.so.0";
static void (*sdl2version)(SDL_version *);	/* the SDL 2 library's own */

/* The SDL 2 version the program's handle reports: SDLFAULT_SDL2VERSION. */
void SDL_GetVersion(SDL_version *v)
{
	const char *given = getenv("SDLFAULT_SDL2VERSION");
	int major, minor, patch;

	if (sdl2version != NULL)
		sdl2version(v);
	if (given != NULL &&
	    sscanf(given, "%d.%d.%d", &major, &minor, &patch) == 3) {
		v->major = major;
		v->minor = minor;
		v->patch = patch;
	}
	LogLine("SDL_GetVersion -> %d.%d.%d", v->major, v->minor, v->patch);
}

/* The program's dlopen of the SDL 2 library, while SDLFAULT_SDL2VERSION is
   set, gives it this library, with the SDL_GetVersion above.  Only the
   program asks for it already loaded (RTLD_NOLOAD).  The caller tells
   nothing: a sanitizer's interceptor in the program makes every dlopen. */
void *dlopen(const char *file, int flags)
{
	const char *given = getenv("SDLFAULT_SDL2VERSION");
	void *handle;
	Dl_info self;

	REAL(void *, dlopen, (const char *, int));
	handle = real_dlopen(file, flags);
	if (handle == NULL || given == NULL || *given == '\0' ||
	    !(flags & RTLD_NOLOAD) || file == NULL || strcmp(file, SDL2) != 0)
		return handle;
	sdl2version = (void (*)(SDL_version *))dlsym(handle, "SDL_GetVersion");
	dlclose(handle);
	if (sdl2version == NULL || dladdr((void *)SDL_GetVersion, &self) == 0)
		return NULL;
	return real_dlopen(self.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
}

/* What the library finds in the environment as it starts: the variable
   that SDLFAULT_ENV names, as the program's SDL_Init is made. */
static void LogEnvironment(void)
{
	const char *name = getenv("SDLFAULT_ENV"), *value;

	if (name == NULL || *name == '\0')
		return;
	if ((value = getenv(name)) == NULL)
		LogLine("env %s unset", name);
	else
		LogLine("env %s=%s", name, value);
}

int SDL_Init(Uint32 flags)
{
	char call[64];
	int r;

	REAL(int, SDL_Init, (Uint32));
	if (depth > 0)
		return real_SDL_Init(flags);
	LogEnvironment();
	snprintf(call, sizeof(call), "SDL_Init 0x%" PRIx32, flags);
	if (Refused("SDL_Init", call))
		return FailureResult();
	depth++;
	r = real_SDL_Init(flags);
	depth--;
	LogLine("%s -> %d", call, r);
	return r;
}

void SDL_Quit(void)
{
	REAL(void, SDL_Quit, (void));
	if (depth > 0) {
		real_SDL_Quit();
		return;
	}
	LogLine("SDL_Quit");
	depth++;
	real_SDL_Quit();
	depth--;
	screen = NULL;
	madecount = 0;
	Linger("SDL_Quit");
}

SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
	SDL_Surface *s;

	REAL(SDL_Surface *, SDL_SetVideoMode, (int, int, int, Uint32));
	if (depth > 0)
		return real_SDL_SetVideoMode(width, height, bpp, flags);
	if (Failing("SDL_SetVideoMode")) {
		LogLine("SDL_SetVideoMode %d %d %d 0x%08" PRIx32 " -> FAIL",
		    width, height, bpp, flags);
		return NULL;
	}
	depth++;
	s = real_SDL_SetVideoMode(width, height, bpp, flags);
	depth--;
	if (s == NULL) {
		LogLine("SDL_SetVideoMode %d %d %d 0x%08" PRIx32 " -> NULL",
		    width, height, bpp, flags);
		return NULL;
	}
	screen = s;
	ShortenPitch(s, 1);
	LogLine("SDL_SetVideoMode %d %d %d 0x%08" PRIx32
	    " -> screen %dx%dx%d pitch %d",
	    width, height, bpp, flags, s->w, s->h, s->format->BitsPerPixel,
	    s->pitch);
	StopAt("SDL_SetVideoMode");
	return s;
}

int SDL_SetColors(SDL_Surface *surface, SDL_Color *colors, int first, int n)
{
	char line[8 * 256 + 64];
	int len, r;

	REAL(int, SDL_SetColors, (SDL_Surface *, SDL_Color *, int, int));
	if (depth > 0)
		return real_SDL_SetColors(surface, colors, first, n);
	len = snprintf(line, sizeof(line), "SDL_SetColors %s %d %d",
	    SurfaceName(surface), first, n);
	for (int i = 0; i < n && len < (int)sizeof(line) - 8; i++)
		len += snprintf(line + len, sizeof(line) - len, " %02x%02x%02x",
		    colors[i].r, colors[i].g, colors[i].b);
	if (Refused("SDL_SetColors", line))
		return 0;
	depth++;
	r = real_SDL_SetColors(surface, colors, first, n);
	depth--;
	LogLine("%s -> %d", line, r);
	return r;
}

/* The compatibility library sets the screen's pitch anew as it locks. */
ONEARGCALL(SDL_LockSurface, SDL_Surface *, " %s", SurfaceName(arg),
    ShortenPitch(arg, 0))

void SDL_UnlockSurface(SDL_Surface *surface)
{
	REAL(void, SDL_UnlockSurface, (SDL_Surface *));
	if (depth == 0)
		LogLine("SDL_UnlockSurface %s", SurfaceName(surface));
	depth++;
	real_SDL_UnlockSurface(surface);
	depth--;
}

Uint32 SDL_MapRGB(const SDL_PixelFormat *format, Uint8 r, Uint8 g, Uint8 b)
{
	Uint32 p;

	REAL(Uint32, SDL_MapRGB, (const SDL_PixelFormat *, Uint8, Uint8, Uint8));
	if (depth > 0)
		return real_SDL_MapRGB(format, r, g, b);
	depth++;
	p = real_SDL_MapRGB(format, r, g, b);
	depth--;
	LogLine("SDL_MapRGB %d %d %d -> 0x%" PRIx32, r, g, b, p);
	return p;
}

void SDL_UpdateRect(SDL_Surface *surface, Sint32 x, Sint32 y, Uint32 w,
    Uint32 h)
{
	REAL(void, SDL_UpdateRect, (SDL_Surface *, Sint32, Sint32, Uint32, Uint32));
	if (depth == 0) {
		LogLine("SDL_UpdateRect %s %" PRId32 " %" PRId32
		    " %" PRIu32 " %" PRIu32, SurfaceName(surface),
		    x, y, w, h);
		DumpScreen(surface);
	}
	depth++;
	real_SDL_UpdateRect(surface, x, y, w, h);
	depth--;
}

void SDL_UpdateRects(SDL_Surface *surface, int n, SDL_Rect *rects)
{
	char line[1024], buf[64];
	int len;

	REAL(void, SDL_UpdateRects, (SDL_Surface *, int, SDL_Rect *));
	if (depth == 0) {
		len = snprintf(line, sizeof(line), "SDL_UpdateRects %s %d",
		    SurfaceName(surface), n);
		for (int i = 0; i < n && len < (int)sizeof(line) - 64; i++)
			len += snprintf(line + len, sizeof(line) - len, " %s",
			    RectName(&rects[i], buf, sizeof(buf)));
		LogLine("%s", line);
	}
	depth++;
	real_SDL_UpdateRects(surface, n, rects);
	depth--;
}

SDL_Surface *SDL_CreateRGBSurface(Uint32 flags, int width, int height, int bpp,
    Uint32 rmask, Uint32 gmask, Uint32 bmask, Uint32 amask)
{
	char call[160];
	SDL_Surface *s;

	REAL(SDL_Surface *, SDL_CreateRGBSurface,
	    (Uint32, int, int, int, Uint32, Uint32, Uint32, Uint32));
	if (depth > 0)
		return real_SDL_CreateRGBSurface(flags, width, height, bpp,
		    rmask, gmask, bmask, amask);
	snprintf(call, sizeof(call),
	    "SDL_CreateRGBSurface 0x%" PRIx32 " %d %d %d 0x%" PRIx32
	    " 0x%" PRIx32 " 0x%" PRIx32 " 0x%" PRIx32,
	    flags, width, height, bpp, rmask, gmask, bmask, amask);
	if (Refused("SDL_CreateRGBSurface", call))
		return NULL;
	depth++;
	s = real_SDL_CreateRGBSurface(flags, width, height, bpp,
	    rmask, gmask, bmask, amask);
	depth--;
	LogMade(call, s);
	PumpIn("SDL_CreateRGBSurface");
	return s;
}

SDL_Surface *SDL_DisplayFormat(SDL_Surface *surface)
{
	char call[64];
	SDL_Surface *s;

	REAL(SDL_Surface *, SDL_DisplayFormat, (SDL_Surface *));
	if (depth > 0)
		return real_SDL_DisplayFormat(surface);
	snprintf(call, sizeof(call), "SDL_DisplayFormat %s",
	    SurfaceName(surface));
	if (Refused("SDL_DisplayFormat", call))
		return NULL;
	depth++;
	s = real_SDL_DisplayFormat(surface);
	depth--;
	LogMade(call, s);
	PumpIn("SDL_DisplayFormat");
	return s;
}

void SDL_FreeSurface(SDL_Surface *surface)
{
	REAL(void, SDL_FreeSurface, (SDL_Surface *));
	if (depth == 0) {
		LogLine("SDL_FreeSurface %s", SurfaceName(surface));
		Forget(surface);
	}
	depth++;
	real_SDL_FreeSurface(surface);
	depth--;
}

static SDL_EventFilter programfilter;
static int looping;	/* the program has polled its events */
static int ranout;	/* 1: a wait of the program's ran out its time */

/* An event as the log lines give it: its type, and X Y for button and
   motion events. */
static const char *EventText(const SDL_Event *event, char *buf, size_t len)
{
	switch (event->type) {
	case SDL_MOUSEBUTTONDOWN:
	case SDL_MOUSEBUTTONUP:
		snprintf(buf, len, "%d %d %d", event->type, event->button.x,
		    event->button.y);
		break;
	case SDL_MOUSEMOTION:
		snprintf(buf, len, "%d %d %d", event->type, event->motion.x,
		    event->motion.y);
		break;
	default:
		snprintf(buf, len, "%d", event->type);
		break;
	}
	return buf;
}

/* The program's filter, called by the library: its calls count as its own. */
static int FilterThrough(const SDL_Event *event)
{
	char text[64];
	int saved = depth, r;

	depth = 0;
	r = programfilter(event);
	depth = saved;
	if (pumping)
		LogLine("filter %s -> %d", EventText(event, text, sizeof(text)),
		    r);
	return r;
}

/* Xlib reads what the X connection holds into its own queue, as XPending
   does, without the program's asking. */
static void ReadXInput(void)
{
	SDL_SysWMinfo info;
	void *xlib;
	int (*queued)(Display *, int), x11;

	REAL(int, SDL_GetWMInfo, (SDL_SysWMinfo *));
	SDL_VERSION(&info.version);
	depth++;
	x11 = real_SDL_GetWMInfo(&info) > 0 && info.subsystem == SDL_SYSWM_X11;
	depth--;
	xlib = x11 ? dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD) : NULL;
	if (xlib == NULL) {
		LogLine("XEventsQueued -> no X connection");
		return;
	}
	queued = (int (*)(Display *, int))dlsym(xlib, "XEventsQueued");
	if (queued != NULL)
		LogLine("XEventsQueued -> %d",
		    queued(info.info.x11.display, QueuedAfterReading));
	dlclose(xlib);
}

/* SDLFAULT_STOP=rested, at the program's first empty poll of its queue
   after a wait that ran out: stopped, and gone on, Xlib reads. */
static void StopRested(void)
{
	const char *stop = getenv("SDLFAULT_STOP");

	if (ranout != 1 || stop == NULL || strcmp(stop, "rested") != 0)
		return;
	ranout = 2;
	raise(SIGSTOP);
	ReadXInput();
}

void SDL_SetEventFilter(SDL_EventFilter filter)
{
	REAL(void, SDL_SetEventFilter, (SDL_EventFilter));
	if (depth > 0) {
		real_SDL_SetEventFilter(filter);
		return;
	}
	programfilter = filter;
	/* The classic library drains its queue here, with SDL_PollEvent. */
	depth++;
	real_SDL_SetEventFilter(filter == NULL ? NULL : FilterThrough);
	depth--;
}

int SDL_PollEvent(SDL_Event *event)
{
	char text[64];
	int r;

	REAL(int, SDL_PollEvent, (SDL_Event *));
	if (depth > 0 || event == NULL)
		return real_SDL_PollEvent(event);
	looping = 1;
	depth++;
	r = real_SDL_PollEvent(event);
	depth--;
	if (r == 0) {
		StopRested();
		return r;
	}
	LogLine("SDL_PollEvent -> %s", EventText(event, text, sizeof(text)));
	return r;
}

/* What a descriptor of a poll is, by the kind of file it is open on. */
static const char *Kind(int fd)
{
	struct stat st;

	if (fd < 0)
		return "none";
	if (fstat(fd, &st) == -1)
		return "closed";
	if (S_ISFIFO(st.st_mode))
		return "pipe";
	if (S_ISSOCK(st.st_mode))
		return "socket";
	if (S_ISCHR(st.st_mode))
		return isatty(fd) ? "tty" : "device";
	return "file";
}

/* The kinds of the N descriptors of FDS, those with events back alone
   when READY, joined by commas into BUF. */
static const char *Kinds(const struct pollfd *fds, nfds_t n, int ready,
    char *buf, size_t len)
{
	size_t used = 0;

	buf[0] = '\0';
	for (nfds_t i = 0; i < n && used < len; i++)
		if (!ready || fds[i].revents != 0)
			used += snprintf(buf + used, len - used, "%s%s",
			    used > 0 ? "," : "", Kind(fds[i].fd));
	return buf;
}

/* The program's own waits once its event loop has begun: poll(2) made on
   its main thread and not from inside the library.  Xlib's, when the
   program asks it (XPending), count as the program's. */
int poll(struct pollfd *fds, nfds_t n, int timeout)
{
	static int polled;
	char asked[256], ready[256];
	int r, saved;

	REAL(int, poll, (struct pollfd *, nfds_t, int));
	if (!looping || depth > 0 || gettid() != getpid())
		return real_poll(fds, n, timeout);
	if (polled++ == 0)
		StopAt("poll");
	r = real_poll(fds, n, timeout);
	saved = errno;
	if (r == 0 && ranout == 0)
		ranout = 1;
	if (getenv("SDLFAULT_POLLS") != NULL)
		LogLine("poll %s %d -> %d %s", Kinds(fds, n, 0, asked,
		    sizeof(asked)), timeout, r, Kinds(fds, n, 1, ready,
		    sizeof(ready)));
	errno = saved;
	return r;
}

int SDL_CDNumDrives(void)
{
	int r;

	REAL(int, SDL_CDNumDrives, (void));
	if (depth > 0)
		return real_SDL_CDNumDrives();
	if (Refused("SDL_CDNumDrives", "SDL_CDNumDrives"))
		return FailureResult();
	depth++;
	r = real_SDL_CDNumDrives();
	depth--;
	LogLine("SDL_CDNumDrives -> %d", r);
	return r;
}

SDL_CD *SDL_CDOpen(int drive)
{
	SDL_CD *cd;

	REAL(SDL_CD *, SDL_CDOpen, (int));
	if (depth > 0)
		return real_SDL_CDOpen(drive);
	if (Failing("SDL_CDOpen")) {
		LogLine("SDL_CDOpen %d -> FAIL", drive);
		return NULL;
	}
	depth++;
	cd = real_SDL_CDOpen(drive);
	depth--;
	LogLine("SDL_CDOpen %d -> %s", drive, cd == NULL ? "NULL" : "cd");
	StopAt("SDL_CDOpen");
	return cd;
}

static void SpoilRecord(SDL_CD *cd)
{
	const char *counts = getenv("SDLFAULT_CDRECORD");
	const char *types = getenv("SDLFAULT_TRACKTYPES");
	int numtracks, cur_track;
	char *end;

	if (cd == NULL)
		return;
	if (counts != NULL &&
	    sscanf(counts, "%d,%d", &numtracks, &cur_track) == 2) {
		cd->numtracks = numtracks;
		cd->cur_track = cur_track;
	}
	for (int i = 0; types != NULL && *types != '\0' &&
	    i < (int)(sizeof(cd->track) / sizeof(cd->track[0])); i++) {
		cd->track[i].type = (Uint8)strtol(types, &end, 10);
		types = *end == ',' ? end + 1 : NULL;
	}
}

/* The status the program gets: SDLFAULT_CDSTATUS, else the library's. */
static CDstatus GivenStatus(CDstatus status)
{
	const char *given = getenv("SDLFAULT_CDSTATUS");

	return given != NULL && *given != '\0' ? (CDstatus)atoi(given) : status;
}

CDstatus SDL_CDStatus(SDL_CD *cd)
{
	CDstatus r;

	REAL(CDstatus, SDL_CDStatus, (SDL_CD *));
	if (depth > 0)
		return real_SDL_CDStatus(cd);
	if (Refused("SDL_CDStatus", "SDL_CDStatus"))
		return CD_ERROR;
	depth++;
	r = GivenStatus(real_SDL_CDStatus(cd));
	depth--;
	SpoilRecord(cd);
	LogLine("SDL_CDStatus -> %d", r);
	return r;
}

int SDL_CDPlayTracks(SDL_CD *cd, int track, int frame, int ntracks, int nframes)
{
	int r;

	REAL(int, SDL_CDPlayTracks, (SDL_CD *, int, int, int, int));
	if (depth > 0)
		return real_SDL_CDPlayTracks(cd, track, frame, ntracks, nframes);
	if (Failing("SDL_CDPlayTracks")) {
		LogLine("SDL_CDPlayTracks %d %d %d %d -> FAIL",
		    track, frame, ntracks, nframes);
		return FailureResult();
	}
	depth++;
	r = real_SDL_CDPlayTracks(cd, track, frame, ntracks, nframes);
	depth--;
	LogLine("SDL_CDPlayTracks %d %d %d %d -> %d",
	    track, frame, ntracks, nframes, r);
	return r;
}

/* The drive commands log no argument. */
ONEARGCALL(SDL_CDPause, SDL_CD *, "%s", "")
ONEARGCALL(SDL_CDResume, SDL_CD *, "%s", "")
ONEARGCALL(SDL_CDStop, SDL_CD *, "%s", "")
ONEARGCALL(SDL_CDEject, SDL_CD *, "%s", "")

void SDL_CDClose(SDL_CD *cd)
{
	REAL(void, SDL_CDClose, (SDL_CD *));
	if (depth == 0)
		LogLine("SDL_CDClose");
	depth++;
	real_SDL_CDClose(cd);
	depth--;
}

void SDL_Delay(Uint32 ms)
{
	REAL(void, SDL_Delay, (Uint32));
	if (depth > 0) {
		real_SDL_Delay(ms);
		return;
	}
	depth++;
	real_SDL_Delay(ms);
	depth--;
	LogLine("SDL_Delay %u", ms);
	StopAt("SDL_Delay");
}
