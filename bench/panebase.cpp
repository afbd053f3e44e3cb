// SPDX-License-Identifier: MIT
// panebase: blitpane's library floor. It sets the same mode, fills the whole
// screen with one memset and updates it once, then fills a white 32x32 square
// centred on the pointer at every button press, in the same never-blocking
// loop, until a key press or a quit request.
#include <stdio.h>
#include <string.h>

#include <SDL.h>

int main(void)
{
	if (SDL_Init(SDL_INIT_VIDEO) < 0) {
		fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
		return 1;
	}
	SDL_Surface *screen = SDL_SetVideoMode(640, 480, 0, SDL_SWSURFACE);
	if (screen == NULL || SDL_LockSurface(screen) < 0) {
		fprintf(stderr, "Couldn't set the video mode: %s\n", SDL_GetError());
		SDL_Quit();
		return 2;
	}
	memset(screen->pixels, 0x80, (size_t)screen->h * screen->pitch);
	SDL_UnlockSurface(screen);
	SDL_UpdateRect(screen, 0, 0, 0, 0);

	Uint32 white = SDL_MapRGB(screen->format, 255, 255, 255);
	SDL_Event event;
	bool done = false;
	for (;;) {
		if (SDL_PollEvent(&event) == 0) {
			if (done)
				break;
			continue;
		}
		switch (event.type) {
		case SDL_KEYDOWN:
		case SDL_QUIT:
			done = true;
			break;
		case SDL_MOUSEBUTTONDOWN: {
			SDL_Rect square;
			square.x = event.button.x - 16;
			square.y = event.button.y - 16;
			square.w = 32;
			square.h = 32;
			SDL_FillRect(screen, &square, white);
			SDL_UpdateRects(screen, 1, &square);
			break;
		}
		}
	}
	SDL_Quit();
	return 0;
}
