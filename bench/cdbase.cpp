// SPDX-License-Identifier: MIT
// cdbase: the library calls trackdeck makes for one benchmark chain, and
// nothing else: no parsing of the words and no output.
#include <string.h>

#include <SDL.h>

enum Step { STATUS, PLAY_0_0_1, PAUSE };

static const struct {
	const char *name;
	int nsteps;
	Step steps[3];
} chains[] = {
	{ "list", 1, { STATUS } },				// -list
	{ "play", 3, { STATUS, PLAY_0_0_1, PAUSE } },		// -play 0 0 1 -pause -status
	{ "status", 0, {} },					// -status ...
};

static void RunStep(SDL_CD *cdrom, Step step)
{
	switch (step) {
	case STATUS:
		SDL_CDStatus(cdrom);
		break;
	case PLAY_0_0_1:
		SDL_CDPlayTracks(cdrom, 0, 0, 1, 0);
		break;
	case PAUSE:
		SDL_CDPause(cdrom);
		break;
	}
}

// argv[1] names the chain; trackdeck's own words may follow, so that both
// programs start with the same argument list, and are ignored.
int main(int argc, char *argv[])
{
	size_t c = 0;
	while (argc > 1 && c < SDL_arraysize(chains) &&
	    strcmp(argv[1], chains[c].name) != 0)
		c++;
	if (argc < 2 || c == SDL_arraysize(chains))
		return 1;

	if (SDL_Init(SDL_INIT_CDROM) < 0)
		return 1;
	// trackdeck asks for the count once to test it, once to print it and
	// once per pass of its drive loop.
	if (SDL_CDNumDrives() == 0) {
		SDL_Quit();
		return 0;
	}
	SDL_CDNumDrives();
	for (int i = 0; i < SDL_CDNumDrives(); i++)
		SDL_CDName(i);
	SDL_CD *cdrom = SDL_CDOpen(0);
	if (cdrom == NULL) {
		SDL_Quit();
		return 2;
	}
	for (int s = 0; s < chains[c].nsteps; s++)
		RunStep(cdrom, chains[c].steps[s]);
	SDL_CDStatus(cdrom);
	SDL_CDClose(cdrom);
	SDL_Quit();
	return 0;
}
