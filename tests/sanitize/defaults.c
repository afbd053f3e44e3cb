/* SPDX-License-Identifier: MIT */
/*
 * Linked into the programs of a sanitizer build (cmake -DSANITIZE=ON) only:
 * the runtimes read these before their *_OPTIONS variables, so every run
 * of a test, whatever environment its harness hands on, stops at the first
 * report with a status no program uses, and the library suppressions apply.
 */
#ifndef SUPPRESSIONS_DIR
#error SUPPRESSIONS_DIR must name the folder of lsan.supp
#endif

#define REPORT_STATUS "exitcode=86"

/*
 * Keep every module the libraries load until the end: a module they unload
 * at SDL_Quit would show in a leak report as an unknown module, which no
 * suppression can name.  (The runtime's own dlclose is a weak one.)
 */
int dlclose(void *handle);

int dlclose(void *handle)
{
	(void)handle;
	return 0;
}

const char *__asan_default_options(void);
const char *__ubsan_default_options(void);
const char *__lsan_default_options(void);

/*
 * intercept_tls_get_addr=0: the runtime of GCC 12 (Debian 12) takes a block
 * of thread-local storage that its allocator placed 16 bytes into a page
 * for one of glibc 2.19's, reads a bogus range from the bytes before it,
 * and its leak check's tracer dies scanning that range ("Tracer caught
 * signal 11", one exit in a few hundred on the compatibility library).
 * Those blocks are heap blocks, reached from the thread's own storage,
 * which the leak check still scans.
 */
const char *__asan_default_options(void)
{
	return REPORT_STATUS ":detect_leaks=1:detect_stack_use_after_return=1"
	    ":check_initialization_order=1:strict_init_order=1"
	    ":intercept_tls_get_addr=0";
}

const char *__ubsan_default_options(void)
{
	/* Only our own code is instrumented: nothing of the libraries to suppress. */
	return REPORT_STATUS ":halt_on_error=1:print_stacktrace=1";
}

const char *__lsan_default_options(void)
{
	return REPORT_STATUS ":print_suppressions=0"
	    ":suppressions=" SUPPRESSIONS_DIR "/lsan.supp";
}
