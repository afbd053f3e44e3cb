/* SPDX-License-Identifier: MIT */
/*
 * A program with a fault of each kind on demand, built like the programs of
 * a sanitizer build: every kind must end the run with the report status,
 * also with the test tools preloaded ahead of everything.
 */
#include <SDL.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static volatile int sink;
static int *volatile lost;

int main(int argc, char *argv[])
{
	const char *fault = argc > 1 ? argv[1] : "none";
	int *block = malloc(4 * sizeof(int));
	int *volatile again = block;	/* hides the faults from the compiler */
	volatile int past = 4, big = INT_MAX;

	if (SDL_Init(SDL_INIT_CDROM) < 0)
		return 1;
	printf("drives: %d\n", SDL_CDNumDrives());
	SDL_Quit();
	block[0] = 1;
	if (strcmp(fault, "overflow") == 0)
		sink = again[past];
	if (strcmp(fault, "use-after-free") == 0) {
		free(block);
		sink = again[0];
	}
	if (strcmp(fault, "undefined") == 0)
		sink = big + 1;
	if (strcmp(fault, "leak") == 0) {
		lost = malloc(64);
		lost = NULL;
	}
	free(block);
	return 0;
}
