/* SPDX-License-Identifier: MIT */
/*
 * emptyargv: preloaded (LD_PRELOAD), it starts the program with an empty
 * argument list: main gets argc 0 and an argv whose first entry is the null
 * pointer, with the environment's strings after it, where a kernel that
 * lets a program be started so would leave them.  Linux since 5.18 never
 * does (it gives a program started with an empty list the one word ""),
 * older kernels and other systems do.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

typedef int (*Main)(int, char **, char **);
typedef int (*StartMain)(Main, int, char **, void (*)(void), void (*)(void),
    void (*)(void), void *);

int __libc_start_main(Main main, int argc, char **argv, void (*init)(void),
    void (*fini)(void), void (*rtld_fini)(void), void *stack_end);

int __libc_start_main(Main main, int argc, char **argv, void (*init)(void),
    void (*fini)(void), void (*rtld_fini)(void), void *stack_end)
{
	StartMain real = (StartMain)dlsym(RTLD_NEXT, "__libc_start_main");

	if (real == NULL) {
		fprintf(stderr, "emptyargv: no __libc_start_main\n");
		abort();
	}
	/* argv[argc] is the null pointer that ends the list, and the
	   environment follows it: the list is then empty. */
	return real(main, 0, argv + argc, init, fini, rtld_fini, stack_end);
}
