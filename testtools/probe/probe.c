/* SPDX-License-Identifier: MIT */
/*
 * probe: prints the version of the SDL 1.2 library the loader gives it and,
 * when that library is a layer over SDL 2 (the compatibility library), the
 * version of the SDL 2 library under it: "1.2.15" or "1.2.68 2.32.4".
 */
#include <dlfcn.h>
#include <stdio.h>

#include <SDL.h>

/* SDL 2's SDL_version has the same three bytes as SDL 1.2's. */
typedef void (*GetVersion)(SDL_version *);

int main(void)
{
	const SDL_version *v = SDL_Linked_Version();
	SDL_version under;
	void *sdl2;
	GetVersion get;

	printf("%d.%d.%d", v->major, v->minor, v->patch);
	/* The compatibility library loads SDL 2 as it is loaded itself. */
	sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
	if (sdl2 != NULL &&
	    (get = (GetVersion)dlsym(sdl2, "SDL_GetVersion")) != NULL) {
		get(&under);
		printf(" %d.%d.%d", under.major, under.minor, under.patch);
	}
	printf("\n");
	return ferror(stdout) != 0;
}
