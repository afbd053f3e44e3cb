// SPDX-License-Identifier: MIT
// blitpane: paint a gray ramp and stamp a 32x32 picture at every mouse press.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <SDL.h>

#include "frame.xbm"

static const struct {
	const char *word;
	Uint32 bit;
} flagoptions[] = {
	{ "-warp", SDL_HWPALETTE },
	{ "-hw", SDL_HWSURFACE },
	{ "-fullscreen", SDL_FULLSCREEN },
};

// The classic library's own one-bit palette: clear bits white, set bits black.
static SDL_Color bitcolors[2] = {
	{ 255, 255, 255, 0 },
	{ 0, 0, 0, 0 },
};

// Ctrl-C and SIGTERM, held pending and taken by the event loop as quit
// requests: the library's own handler can deadlock on its event lock.
static sigset_t interrupts;

// Before SDL_Init, so that every thread the library starts inherits the mask.
static void HoldInterrupts(void)
{
	sigemptyset(&interrupts);
	sigaddset(&interrupts, SIGINT);
	sigaddset(&interrupts, SIGTERM);
	sigprocmask(SIG_BLOCK, &interrupts, NULL);
}

static bool Interrupted(void)
{
	static const struct timespec now = { 0, 0 };

	return sigtimedwait(&interrupts, NULL, &now) > 0;
}

// What StampPresses draws with, and on.
static SDL_Surface *screen, *picture;

static void Stamp(int x, int y)
{
	SDL_Rect stamp;

	stamp.x = x - picture->w / 2;
	stamp.y = y - picture->h / 2;
	stamp.w = picture->w;
	stamp.h = picture->h;
	SDL_BlitSurface(picture, NULL, screen, &stamp);
	SDL_UpdateRects(screen, 1, &stamp);
}

// Presses are stamped as the library reads them in, not queued: its queue
// holds 128 events and drops the rest.  Motion and releases change nothing;
// dropped, they never crowd a key press out of the queue.
static int StampPresses(const SDL_Event *event)
{
	switch (event->type) {
	case SDL_MOUSEBUTTONDOWN:
		Stamp(event->button.x, event->button.y);
		return 0;
	case SDL_MOUSEMOTION:
	case SDL_MOUSEBUTTONUP:
		return 0;
	}
	return 1;
}

static void ShutdownAndExit(int code)
{
	SDL_Quit();
	exit(code);
}

static void PaintBackdrop(SDL_Surface *screen)
{
	if (SDL_LockSurface(screen) < 0) {
		fprintf(stderr, "Couldn't lock the display surface: %s\n",
		    SDL_GetError());
		ShutdownAndExit(2);
	}
	Uint8 *row = (Uint8 *)screen->pixels;
	// A driver has been seen to give a row fewer bytes than its pixels need.
	int width = screen->w < screen->pitch / 2 ? screen->w : screen->pitch / 2;
	int sum = 0;
	for (int y = 0; y < screen->h; y++) {
		Uint8 v = sum / screen->h;
		if (screen->format->BytesPerPixel == 2) {
			Uint16 p = SDL_MapRGB(screen->format, v, v, v);
			Uint16 *pixel = (Uint16 *)row;
			for (int x = 0; x < width; x++)
				pixel[x] = p;
		} else
			memset(row, v, screen->pitch);
		sum += 255;
		row += screen->pitch;
	}
	SDL_UnlockSurface(screen);
	SDL_UpdateRect(screen, 0, 0, 0, 0);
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
		fprintf(stderr, "Couldn't allocate bitmap: %s\n", SDL_GetError());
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
	SDL_SetColors(bitmap, bitcolors, 0, 2);
	return bitmap;
}

int main(int argc, char *argv[])
{
	HoldInterrupts();
	if (SDL_Init(SDL_INIT_VIDEO) < 0) {
		fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
		return 1;
	}

	Uint8 depth = 0;
	Uint32 flags = SDL_SWSURFACE;
	for (int i = argc - 1; i >= 1;) {
		if (strcmp(argv[i - 1], "-bpp") == 0) {
			depth = atoi(argv[i]);
			i -= 2;
			continue;
		}
		size_t k = 0;
		while (k < SDL_arraysize(flagoptions) &&
		    strcmp(argv[i], flagoptions[k].word) != 0)
			k++;
		if (k == SDL_arraysize(flagoptions)) {
			fprintf(stderr,
			    "Usage: %s [-bpp N] [-warp] [-hw] [-fullscreen]\n",
			    argv[0]);
			ShutdownAndExit(1);
		}
		flags |= flagoptions[k].bit;
		i--;
	}

	screen = SDL_SetVideoMode(640, 480, depth, flags);
	if (screen == NULL) {
		fprintf(stderr, "Couldn't set 640x480x%d video mode: %s\n",
		    depth, SDL_GetError());
		ShutdownAndExit(2);
	}
	if (depth == 8) {
		// The library compares whole entries, the spare byte too.
		SDL_Color palette[256] = {};
		for (int i = 0; i < 256; i++)
			palette[i].r = palette[i].g = palette[i].b = 255 - i;
		SDL_SetColors(screen, palette, 0, 256);
	}

	PaintBackdrop(screen);
	SDL_Surface *bitmap = MakeXbmSurface(frame_width, frame_height,
	    frame_bits);
	if (bitmap == NULL)
		ShutdownAndExit(1);
	// The classic library's one-bit blitter clips wrongly at the left edge.
	picture = SDL_DisplayFormat(bitmap);
	SDL_FreeSurface(bitmap);
	if (picture == NULL) {
		fprintf(stderr, "Couldn't convert bitmap: %s\n", SDL_GetError());
		ShutdownAndExit(1);
	}

	SDL_SetEventFilter(StampPresses);
	SDL_Event event;
	bool done = false;
	for (;;) {
		if (SDL_PollEvent(&event) == 0) {
			if (done || Interrupted())
				break;
			continue;
		}
		if (event.type == SDL_KEYDOWN || event.type == SDL_QUIT)
			done = true;
	}

	SDL_FreeSurface(picture);
	SDL_Quit();
	return 0;
}
