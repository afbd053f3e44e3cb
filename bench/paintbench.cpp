// SPDX-License-Identifier: MIT
// paintbench: blitpane's own PaintBackdrop against one memset of the same
// bytes, on a screen of each depth of the library's dummy video driver, whose
// update pushes nothing anywhere.  16 bits stand for the 2-byte path: the
// dummy driver allocates one byte per pixel for 15.  One line per depth:
//	BITS BYTES PAINT_NS MEMSET_NS	(medians over FRAMES frames)
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <vector>

// The program's file is compiled in whole; its main is renamed out of the way.
#define main BlitpaneMain
#include "blitpane.cpp"
#undef main

static double Now(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1e9 + ts.tv_nsec;
}

static double Median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v[v.size() / 2];
}

int main(int argc, char *argv[])
{
	int frames = argc > 1 ? atoi(argv[1]) : 200;
	setenv("SDL_VIDEODRIVER", "dummy", 1);
	for (int bits : { 8, 16, 24, 32 }) {
		// A fresh start per depth: the dummy driver keeps the first
		// mode's buffer when a larger mode is set over it.
		if (SDL_Init(SDL_INIT_VIDEO) < 0) {
			fprintf(stderr, "Couldn't initialize SDL: %s\n",
			    SDL_GetError());
			return 1;
		}
		SDL_Surface *screen = SDL_SetVideoMode(640, 480, bits, SDL_SWSURFACE);
		if (screen == NULL || screen->format->BitsPerPixel != bits) {
			fprintf(stderr, "Couldn't set 640x480x%d: %s\n", bits,
			    SDL_GetError());
			return 1;
		}
		size_t bytes = (size_t)screen->h * screen->pitch;
		std::vector<double> paint, fill;
		for (int f = 0; f < frames; f++) {
			double t0 = Now();
			PaintBackdrop(screen);
			double t1 = Now();
			memset(screen->pixels, f & 0xff, bytes);
			double t2 = Now();
			paint.push_back(t1 - t0);
			fill.push_back(t2 - t1);
		}
		printf("%d %zu %.0f %.0f\n", bits, bytes, Median(paint), Median(fill));
		SDL_Quit();
	}
	return 0;
}
