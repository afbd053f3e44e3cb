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

static void *RealStartMain(void)
{
	void *real = dlsym(RTLD_NEXT, "__libc_start_main");

	if (real == NULL) {
		fprintf(stderr, "emptyargv: no __libc_start_main\n");
		abort();
	}
	return real;
}

#if defined(__powerpc__)
/* PowerPC's start code hands glibc the arguments as they lie on the stack,
   and main in a record of its own; glibc may read the arguments again from
   the stack.  main is replaced here by one that gets the empty list. */
struct startup_info {
	void *sda_base;
	int (*main)(int, char **, char **, void *);
	int (*init)(int, char **, char **, void *);
	void (*fini)(void);
};
typedef int (*StartMain)(int, char **, char **, void *, void (*)(void),
    struct startup_info *, char **);

static int (*realmain)(int, char **, char **, void *);

static int EmptyMain(int argc, char **argv, char **envp, void *auxv)
{
	return realmain(0, argv + argc, envp, auxv);
}

int __libc_start_main(int argc, char **argv, char **envp, void *auxv,
    void (*rtld_fini)(void), struct startup_info *info, char **stack);

int __libc_start_main(int argc, char **argv, char **envp, void *auxv,
    void (*rtld_fini)(void), struct startup_info *info, char **stack)
{
	static struct startup_info mine;

	mine = *info;
	realmain = info->main;
	mine.main = EmptyMain;
	return ((StartMain)RealStartMain())(argc, argv, envp, auxv, rtld_fini,
	    &mine, stack);
}
#else
typedef int (*StartMain)(Main, int, char **, void (*)(void), void (*)(void),
    void (*)(void), void *);

int __libc_start_main(Main main, int argc, char **argv, void (*init)(void),
    void (*fini)(void), void (*rtld_fini)(void), void *stack_end);

int __libc_start_main(Main main, int argc, char **argv, void (*init)(void),
    void (*fini)(void), void (*rtld_fini)(void), void *stack_end)
{
	/* argv[argc] is the null pointer that ends the list, and the
	   environment follows it: the list is then empty. */
	return ((StartMain)RealStartMain())(main, 0, argv + argc, init, fini,
	    rtld_fini, stack_end);
}
#endif
